// The old single-instance edge interface behind 12-byte requests: one image at
// a time, its state in process-wide buffers and the tables of MakeIntToByteTable.
#pragma once

#include "filters/KdiIp/EdgeFunc.h"

// Fills the process-wide clamp and response tables: type 1 i/16, types 3..5
// as CEdgeFunc3..5 without the final clamp; other types keep the old table.
void MakeIntToByteTable(int type);

void oldEdgeFuncStart(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info);
void oldEdgeFuncCont(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info);
void oldEdgeFuncFinish(tagKDIIMAGEINFO* dst, tagKDIIMAGEINFO* src, tagEDGEINFO* info);
