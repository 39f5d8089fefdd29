# Quorvex: the door and its tests. See README.md.
BUILD    ?= build
ASAN_DIR ?= build-asan
FUZZ_DIR ?= build-fuzz
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE    ?= cmake
PREFIX   ?= /usr/local

.PHONY: all run test test-asan soak bench fuzz clean format install package

all: $(BUILD)/build.ninja
	$(CMAKE) --build $(BUILD)

$(BUILD)/build.ninja:
	@bash tools/install-deps.sh
	$(CMAKE) -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

# A local call in this terminal, in a scratch node directory under build/.
run: all
	@bash tools/run-local.sh $(BUILD)

# The programs, man pages and bundled questions under PREFIX, staged under DESTDIR when given.
install: all
	DESTDIR="$(DESTDIR)" $(CMAKE) --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package in $(BUILD), installing under /usr.
package: all
	cd $(BUILD) && cpack --config CPackConfig.cmake

test: all
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

$(ASAN_DIR)/build.ninja:
	@bash tools/install-deps.sh
	$(CMAKE) -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEX_SANITIZE=ON

test-asan: $(ASAN_DIR)/build.ninja
	$(CMAKE) --build $(ASAN_DIR)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)

# The board at full size: 50 and 100 nodes sharing one bulletin path, kills in the bulletin
# write, callers dropping the line; then the board on a GlusterFS volume of its own, mounted
# twice (its working directory, logs and pid file in $(BUILD)/cluster, torn down afterwards
# whatever happened). QUORVEX_SKIP_CLUSTER=1 lets a machine without FUSE or root pass.
# A few minutes.
soak: all
	@bash tools/install-deps.sh soak
	$(BUILD)/tests/soak/board_soak
	$(BUILD)/tests/soak/cluster_soak tests/soak/gluster_volume.sh $(BUILD)/cluster; rc=$$?; \
	  bash tests/soak/gluster_volume.sh down $(BUILD)/cluster; exit $$rc

bench: all
	@bash bench/run.sh $(BUILD)

$(FUZZ_DIR)/build.ninja:
	@bash tools/install-deps.sh
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_FUZZ=ON

# Builds the libFuzzer targets and runs each over its corpus (a regression run).
fuzz: $(FUZZ_DIR)/build.ninja
	$(CMAKE) --build $(FUZZ_DIR)
	@bash fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_DIR) $(FUZZ_DIR)
