// Row kernels of the edge-emphasis windows: one output line from the line
// above, the centre line and the line below, through a level table.
#pragma once

#include "filters/KdiIp/EdgeFunc.h"

#include <cstdint>

// Fills table[-range..range) through centre with the rule's values.
void fillEdgeLevelTable(const EdgeLevelRule& rule, int32_t* centre, int32_t range);

// 3 by 3 four-neighbour window over samples bytes whose horizontal neighbours
// lie stride bytes apart; neighbours outside the line or a missing line are
// left out and the centre weight is the number present. negate reverses the
// response (smoothing). simd, when given, enables the vector path.
void edgeRow3x3(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                const unsigned char* below, int32_t samples, int32_t stride, bool negate,
                const int32_t* centre, const EdgeSimdSteps* simd);

// Forms of the vector path; the best the processor has is used, and every
// form gives the same bytes.
enum class EdgeVectorForm { None, Sse2, Avx2 };
EdgeVectorForm bestEdgeVectorForm();
void edgeRow3x3Form(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                    const unsigned char* below, int32_t samples, int32_t stride, bool negate,
                    const int32_t* centre, const EdgeSimdSteps* simd, EdgeVectorForm form);

// 5 by 3 window; outside samples are left out and the centre weight balances
// the weights present so that a flat area gives 0.
void edgeRow5x3(unsigned char* out, const unsigned char* above, const unsigned char* cur,
                const unsigned char* below, int32_t samples, const int32_t* centre);
