// A recorder module of another build: its entry point refuses every interface version.
#include "host/native/video/video_recorder_engine.h"

extern "C" __attribute__((visibility("default"))) pc::VideoEngine* make_video_engine(
    int, const pc::VideoFileHooks&) {
    return nullptr;
}
