// The exact costs of tests/costs/exact_costs.txt, by row key and figure name: the one home
// of the counts the cost-table tests expect.  A row or figure that is not there fails the
// test that asks for it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using CostFigures = std::vector<std::pair<std::string, uint64_t>>;

inline const std::map<std::string, CostFigures>& ExactCostRows() {
    static const std::map<std::string, CostFigures> rows = [] {
        std::map<std::string, CostFigures> read;
        std::ifstream in(VELMAR3_COSTS_FILE);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') {
                continue;
            }
            // key | section | row | name=value ...
            const size_t key = line.find(" |");
            const size_t figures = line.rfind('|');
            CostFigures& row = read[line.substr(0, key)];
            std::istringstream words(line.substr(figures + 1));
            std::string word;
            while (words >> word) {
                const size_t eq = word.find('=');
                row.emplace_back(word.substr(0, eq), std::stoull(word.substr(eq + 1)));
            }
        }
        return read;
    }();
    return rows;
}

// Every figure of the row named so, in order.
inline std::vector<uint64_t> ExactCosts(const std::string& key, const std::string& name) {
    std::vector<uint64_t> found;
    const auto row = ExactCostRows().find(key);
    if (row == ExactCostRows().end()) {
        ADD_FAILURE() << "no cost row " << key << " in " << VELMAR3_COSTS_FILE;
        return found;
    }
    for (const auto& [n, value] : row->second) {
        if (n == name) {
            found.push_back(value);
        }
    }
    if (found.empty()) {
        ADD_FAILURE() << "no figure " << name << " in cost row " << key;
    }
    return found;
}

inline uint64_t ExactCost(const std::string& key, const std::string& name) {
    const std::vector<uint64_t> found = ExactCosts(key, name);
    return found.empty() ? ~uint64_t{0} : found.front();
}

}  // namespace testing_support
