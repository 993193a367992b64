/*
 * Builds the pixel-order colour kernel from the level rule in the request.
 */
#include "filters/KdiIp/EdgeFunc.h"

CEdgeFuncColorV3RGB::CEdgeFuncColorV3RGB(const tagEDGEINFO& info) : CEdgeFuncColorRGB(edgeV3Rule(info)) {}
