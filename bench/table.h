// The benchmark's table: each figure beside its goal and whether it is met, and the small
// statistics its rows use.
#pragma once

#include <string>
#include <vector>

void AddRow(std::string figure, std::string measured, std::string goal = "-",
            std::string met = "-");
std::string Met(bool ok);
void PrintTable();

std::string Fmt(const char* format, double a, double b = 0, double c = 0, double d = 0,
                double e = 0);
double Median(std::vector<double> v);
double Worst(const std::vector<double>& v);
double Least(const std::vector<double>& v);

// One character's time on an 8N1 line, in microseconds.
double CharUs(int bps);
