# Quorvex: the door and its tests. See README.md.
BUILD    ?= build
ASAN_DIR ?= build-asan
FUZZ_DIR ?= build-fuzz
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE    ?= cmake
PREFIX   ?= /usr/local
RELEASE  ?= build-release

.PHONY: all run test test-asan soak bench fuzz clean format install uninstall package

all: $(BUILD)/build.ninja
	$(CMAKE) --build $(BUILD)

$(BUILD)/build.ninja:
	@bash tools/install-deps.sh
	$(CMAKE) -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

# A local call in this terminal, in a scratch node directory under build/.
run: all
	@bash tools/run-local.sh $(BUILD)

# The programs, man pages, bundled questions, documents and systemd units under PREFIX, staged
# under DESTDIR when given. $(BUILD)/install_manifest.txt lists what was put in place.
install: all
	DESTDIR="$(DESTDIR)" $(CMAKE) --install $(BUILD) --prefix "$(PREFIX)"

# Removes what the last make install put in place, as its manifest lists it (under the same
# DESTDIR), and the package's own directories when that leaves them empty.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "uninstall: no $(BUILD)/install_manifest.txt (make install first)" >&2; exit 1; }
	@while IFS= read -r f || [ -n "$$f" ]; do rm -f -- "$(DESTDIR)$$f" && echo "removed $(DESTDIR)$$f"; done < $(BUILD)/install_manifest.txt
	@while IFS= read -r f || [ -n "$$f" ]; do d="$(DESTDIR)$${f%/*}"; case "$$d" in */share/quorvex|*/share/doc/quorvex) rmdir -- "$$d" 2>/dev/null || true;; esac; done < $(BUILD)/install_manifest.txt

# A Debian package, installing under /usr, built apart in $(RELEASE) with Debian's hardening flags
# (fortified functions, stack protection, read-only relocations bound at start).
HARDENING := DEB_BUILD_MAINT_OPTIONS=hardening=+all
package:
	@bash tools/install-deps.sh
	$(CMAKE) -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=None \
	  -DCMAKE_C_FLAGS="$$($(HARDENING) dpkg-buildflags --get CFLAGS) $$($(HARDENING) dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_CXX_FLAGS="$$($(HARDENING) dpkg-buildflags --get CXXFLAGS) $$($(HARDENING) dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(HARDENING) dpkg-buildflags --get LDFLAGS)"
	$(CMAKE) --build $(RELEASE) --target hxquorvx hxqtool hxquorvx-view man_pages changelog_gz bundled_question_file
	cd $(RELEASE) && cpack --config CPackConfig.cmake
	@ls $(RELEASE)/quorvex_*.deb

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
# write, callers dropping the line. A few minutes.
soak: all
	$(BUILD)/tests/soak/board_soak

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
	rm -rf $(BUILD) $(ASAN_DIR) $(FUZZ_DIR) $(RELEASE)
