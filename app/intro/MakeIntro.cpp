// Build step: draws the intro and encodes it. Usage: ringmerge_intro OUT.mp4
#include <cstdio>
#include <string>

#include "app/intro/IntroArt.h"
#include "engine/media/Video.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ringmerge_intro OUT.mp4\n");
        return 2;
    }
    const eng::AudioClip sound = intro::MakeSound();
    eng::media::EncoderOptions o;
    o.width = intro::kWidth;
    o.height = intro::kHeight;
    o.fps = intro::kFps;
    // The options hold only a pointer, so sound is declared before them and lives until main
    // returns.
    o.sound = &sound;
    std::string error;
    auto enc = eng::media::VideoEncoder::Open(argv[1], o, &error);
    // A failed frame drops the encoder, which also stops the loop; a failed open skips it. Both
    // then reach the one error report below, as a failed Finish does.
    for (int i = 0; enc && i < intro::kFrames; ++i)
        if (!enc->AddFrame(intro::DrawFrame(i), &error)) enc.reset();
    if (!enc || !enc->Finish(&error)) {
        std::fprintf(stderr, "ringmerge_intro: %s\n", error.c_str());
        return 1;
    }
    std::printf("ringmerge_intro: %d frames, %s, written to %s\n", intro::kFrames,
                enc->codecName().c_str(), argv[1]);
    return 0;
}
