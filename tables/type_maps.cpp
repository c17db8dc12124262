/*
 * Translates type codes in both directions by searching one fixed table for each. The two tables
 * are not inverses: driver types 2, 15 and 21 all become host type 19, which goes back to 15
 * alone.
 */
#include "tables/type_maps.h"

#include <cstddef>

namespace {

struct TypePair {
    int32_t from;
    int32_t to;
};

constexpr TypePair kDriverToHost[] = {
    {1, 9},   {2, 19},  {3, 7},   {4, 6},   {5, 8},   {6, 11},  {7, 12},  {9, 3},   {10, 128}, {11, 129},
    {12, 2},  {13, 12}, {14, 128}, {15, 19}, {16, 28}, {17, 10}, {18, 28}, {19, 9},  {20, 5},   {21, 19},
    {22, 4},  {23, 28}, {24, 26}, {25, 27}, {26, 17}, {27, 1},  {28, 8},  {29, 16}, {30, 16},  {31, 13},
};

constexpr TypePair kHostToDriver[] = {
    {1, 27},  {2, 12},  {3, 9},   {4, 22},  {5, 20},  {6, 4},   {7, 3},   {8, 5},   {9, 19},   {10, 17},
    {11, 6},  {12, 7},  {13, 31}, {14, 20}, {16, 30}, {17, 26}, {18, 2},  {19, 15}, {24, 14},  {25, 11},
    {26, 24}, {27, 25}, {28, 18}, {81, 29}, {110, 29}, {128, 14}, {129, 11},
};

template <size_t N>
int32_t Lookup(const TypePair (&table)[N], int32_t code) {
    // The first match wins. No table lists a source code twice, so the order of the rows does not
    // matter, and a new row must keep it so.
    for (const TypePair& pair : table)
        if (pair.from == code) return pair.to;
    return 0;
}

}  // namespace

int32_t DriverTypeToHostType(int32_t driverType, int32_t) { return Lookup(kDriverToHost, driverType); }

int32_t HostTypeToDriverType(int32_t hostType) { return Lookup(kHostToDriver, hostType); }

bool IsWideTextType(int32_t driverType) { return driverType == 29 || driverType == 30; }
