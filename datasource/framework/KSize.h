// A page size in 1/1200 inch.
#pragma once

struct tagKSize {
    float width;
    float height;
};
