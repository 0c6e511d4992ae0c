// The resource ids of the pictures that rasterise.sh draws at build time: 1000 + 10 x picture +
// scale (0: 100 %, 1: 150 %, 2: 200 %), the spinner's frames at 2000 + 10 x frame + scale. The
// resource script includes this header too, so it holds preprocessor lines only.
#pragma once

#define KVR_ART_FIRST_ID 1000
#define KVR_SPINNER_FIRST_ID 2000
#define KVR_SPINNER_FRAMES 24
#define KVR_ICON_ID 1
