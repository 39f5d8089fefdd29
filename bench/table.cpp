#include "table.h"

#include <algorithm>
#include <cstdio>

namespace {

struct Row {
  std::string figure, measured, goal, met;
};
std::vector<Row> g_rows;

}  // namespace

void AddRow(std::string figure, std::string measured, std::string goal, std::string met) {
  g_rows.push_back({std::move(figure), std::move(measured), std::move(goal), std::move(met)});
}

std::string Met(bool ok) {
  return ok ? "yes" : "NO";
}

void PrintTable() {
  size_t w[3] = {6, 8, 4};
  for (const Row& r : g_rows) {
    w[0] = std::max(w[0], r.figure.size());
    w[1] = std::max(w[1], r.measured.size());
    w[2] = std::max(w[2], r.goal.size());
  }
  auto print = [&](const std::string& a, const std::string& b, const std::string& c,
                   const std::string& d) {
    std::printf("%-*s  %-*s  %-*s  %s\n", int(w[0]), a.c_str(), int(w[1]), b.c_str(), int(w[2]),
                c.c_str(), d.c_str());
  };
  print("figure", "measured", "goal", "met");
  print(std::string(w[0], '-'), std::string(w[1], '-'), std::string(w[2], '-'), "---");
  for (const Row& r : g_rows) print(r.figure, r.measured, r.goal, r.met);
}

std::string Fmt(const char* format, double a, double b, double c, double d, double e) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, a, b, c, d, e);
  return buf;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double Worst(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}
double Least(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double CharUs(int bps) {
  return 10e6 / bps;  // 8N1: ten bits a character
}
