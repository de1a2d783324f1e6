// Gameplay recording in the page: the browser records the canvas itself (MediaRecorder on
// the canvas's stream), so no frame is read back or encoded by the game. The clip stays in
// the page's memory; the sharing screen offers it as a download and plays it in a new tab.
// Browsers without that recorder, and the headless bot, report themselves not ready.
#include <emscripten.h>

#include <chrono>
#include <ctime>
#include <string>

#include "app/SharingScreen.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "sdk/Recorder.h"

// The page's side, in the browser's own terms (JavaScript, which clang-format would break).
// clang-format off
EM_JS(int, page_can_record, (), {
    if (typeof MediaRecorder === "undefined" || !Module.canvas || !Module.canvas.captureStream)
        return 0;
    const types = ["video/mp4;codecs=avc1", "video/mp4", "video/webm;codecs=vp9",
                   "video/webm;codecs=vp8", "video/webm"];
    Module.ringmergeClipType = types.find((t) => MediaRecorder.isTypeSupported(t));
    return Module.ringmergeClipType ? 1 : 0;
});

// Depends on the type that page_can_record stored, so that must have run first.
EM_JS(int, page_clip_is_mp4, (), { return /mp4/.test(Module.ringmergeClipType) ? 1 : 0; });

// Data is gathered in one-second pieces and joined only in onstop. The previous clip's URL is
// revoked there, so the browser can free its memory, and the new clip is in place before C++ is
// told its size.
EM_JS(void, page_start_recording, (), {
    const type = Module.ringmergeClipType;
    const rec = new MediaRecorder(Module.canvas.captureStream(30),
                                  {mimeType: type, videoBitsPerSecond: 2500000});
    const chunks = [];
    rec.ondataavailable = (ev) => { if (ev.data.size) chunks.push(ev.data); };
    rec.onstop = () => {
        const blob = new Blob(chunks, {type: type});
        if (Module.ringmergeClip) URL.revokeObjectURL(Module.ringmergeClip.url);
        Module.ringmergeClip = {url: URL.createObjectURL(blob), type: type, size: blob.size};
        Module._ringmerge_clip_ready(blob.size);
    };
    rec.start(1000);
    Module.ringmergeRecorder = rec;
});

// Stopping only asks: the last piece and onstop arrive later, so the clip is not usable when this
// returns.
EM_JS(void, page_stop_recording, (), {
    const rec = Module.ringmergeRecorder;
    if (rec && rec.state !== "inactive") rec.stop();
});

EM_JS(int, page_canvas_width, (), { return Module.canvas.width; });
EM_JS(int, page_canvas_height, (), { return Module.canvas.height; });

EM_JS(void, page_play_clip, (), { window.open(Module.ringmergeClip.url, "_blank"); });

// A temporary link with a download name makes the browser save the clip instead of opening it. The
// name is copied into a JavaScript string during the call.
EM_JS(void, page_download_clip, (const char* name), {
    const a = document.createElement("a");
    a.href = Module.ringmergeClip.url;
    a.download = UTF8ToString(name);
    document.body.appendChild(a);
    a.click();
    a.remove();
});
// clang-format on

extern "C" void ringmerge_clip_ready(double bytes);

namespace {

// Drives the page's recorder and keeps the state of the latest clip. A recording goes from
// StartRecording to StopRecording, which fills in the clip and marks it saving, and ends in Ready,
// when the page calls back. Only then can the clip be played or downloaded.
class PageRecorder : public sdk::Recorder {
  public:
    bool IsRecordingSupported() override { return page_can_record() != 0; }

    // Listeners are told only when the answer differs from the last one told; told_ starts at -1,
    // so the first call notifies either way. The event is posted, not invoked inside this query.
    bool IsReadyForRecording() override {
        eng::Engine& e = eng::Engine::Current();
        const bool ready = e.CanCaptureFrames() && IsRecordingSupported();
        if (int(ready) != told_) {
            told_ = int(ready);
            e.Post([this, ready] { readyForRecording.Invoke(ready); });
        }
        return ready;
    }

    bool IsRecording() override { return recording_; }

    // Does nothing while a recording runs. The readiness check must come first, because it also
    // picks the clip type that ClipName and page_start_recording use.
    void StartRecording() override {
        if (recording_) return;
        if (!IsReadyForRecording()) {
            eng::Log::Line("Recording: cannot start here (the browser cannot record the page)");
            return;
        }
        eng::Engine& e = eng::Engine::Current();
        name_ = ClipName();
        // Width 0 means no picture yet; a leftover picture would make the capture callback skip
        // the new one.
        firstFrame_ = {};
        started_ = e.time.unscaledTime;
        // The clip's first picture, for the sharing screen: one frame read back, then no more.
        e.StartFrameCapture(30, [this, &e](eng::FramePixels& f, int64_t) {
            // More frames may arrive before the posted stop below takes effect.
            if (firstFrame_.width > 0) return;
            firstFrame_.width = f.width;
            firstFrame_.height = f.height;
            firstFrame_.rgba.resize(size_t(f.width) * f.height * 4);
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    // Source rows are pitch bytes apart, which may exceed width * 4, while the
                    // copy is packed. Red and blue swap places and alpha is forced opaque.
                    const uint8_t* s = &f.bgra[size_t(y) * f.pitch + size_t(x) * 4];
                    uint8_t* d = &firstFrame_.rgba[(size_t(y) * f.width + x) * 4];
                    d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
                }
            e.Post([&e] { e.StopFrameCapture(); });
        });
        page_start_recording();
        recording_ = true;
        e.Post([this] { recordingStarted.Invoke(); });
    }

    void StopRecording() override {
        if (!recording_) return;
        eng::Engine& e = eng::Engine::Current();
        recording_ = false;
        // A recording stopped before its first picture may still have the capture running.
        if (e.capturingFrames()) e.StopFrameCapture();
        clip.path = name_;
        clip.folder = "your downloads";
        // Holds Playable back until Ready clears it.
        clip.saving = true;
        clip.error.clear();
        clip.seconds = e.time.unscaledTime - started_;
        // Estimated from the elapsed time, not counted: 12.5 seconds gives 375 frames.
        clip.frames = int64_t(clip.seconds * 30);
        clip.width = page_canvas_width();
        clip.height = page_canvas_height();
        clip.firstFrame = firstFrame_;
        // Comes last, so the clip's fields are filled in before the page reports back to Ready.
        page_stop_recording();
    }

    // The browser has the whole clip.
    void Ready(double bytes) {
        clip.saving = false;
        if (bytes <= 0) clip.error = "the browser recorded nothing";
        eng::Log::Line(clip.error.empty() ? "Recording kept in the page as " + clip.path
                                          : "Recording failed: " + clip.error);
        recordingStopped.Invoke();
        // A sharing screen already open is rebuilt, so that it shows the finished or failed clip.
        if (eng::Engine::HasCurrent() && eng::Engine::Current().Resolve(sharing_)) Show();
    }

    // Also opens while the clip is still saving; Ready then refreshes it.
    void ShowSharingModal() override {
        if (clip.path.empty()) {
            eng::Log::Line("Recording: nothing recorded yet");
            return;
        }
        Show();
    }

    void PlayLastRecording() override {
        if (!Playable()) return;
        page_play_clip();
    }

    sdk::Clip clip;

  private:
    // Guards both playing and downloading, whose page functions read Module.ringmergeClip without
    // checking that it exists.
    bool Playable() {
        if (clip.path.empty() || clip.saving || !clip.error.empty()) {
            eng::Log::Line("Recording: no clip to play yet");
            return false;
        }
        return true;
    }

    void Download() {
        if (!Playable()) return;
        page_download_clip(clip.path.c_str());
    }

    // Replaces any open sharing screen with a new one. The scene subscription is made once, on the
    // first call, so repeated calls do not pile up handlers.
    void Show() {
        eng::Engine& e = eng::Engine::Current();
        if (!watching_) {
            // Above the scenes: one loaded later would cover it.
            watching_ = true;
            e.sceneLoaded.Subscribe([this, &e](const std::string&) {
                if (e.Resolve(sharing_)) Show();
            });
        }
        if (eng::GameObject* old = e.Resolve(sharing_)) e.Destroy(old);
        const sdk::SharingView view{clip, [this] { Download(); }, [this] { PlayLastRecording(); },
                                    [this, &e] {
                                        if (eng::GameObject* o = e.Resolve(sharing_)) e.Destroy(o);
                                        // Clearing the reference keeps Ready and later scene loads
                                        // from bringing a closed screen back.
                                        sharing_ = {};
                                    }};
        if (eng::GameObject* root = BuildSharingScreen(e, view)) {
            e.DontDestroyOnLoad(root);
            sharing_ = root->ref();
        }
    }

    // Local time to the second, with the extension taken from the chosen clip type.
    std::string ClipName() const {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[64];
        std::strftime(buf, sizeof buf, "ringmerge-%Y%m%d-%H%M%S", &tm);
        const bool mp4 = page_clip_is_mp4() != 0;
        return std::string(buf) + (mp4 ? ".mp4" : ".webm");
    }

    bool recording_ = false;
    bool watching_ = false;
    // The last readiness told to listeners: -1 for none yet, otherwise 0 or 1.
    int told_ = -1;
    double started_ = 0;
    std::string name_;
    eng::Bitmap firstFrame_;
    eng::ObjectRef sharing_;
};

// Stays above gInstall: objects in one file are constructed in order, so this one is complete
// before its address is handed out.
PageRecorder gRecorder;

// Before the game asks for its recorder.
struct Install {
    Install() { sdk::Recorder::SetInstance(&gRecorder); }
} gInstall;

}  // namespace

// Called by name from onstop; extern "C" keeps the name unmangled and KEEPALIVE stops the linker
// from dropping it.
extern "C" EMSCRIPTEN_KEEPALIVE void ringmerge_clip_ready(double bytes) {
    gRecorder.Ready(bytes);
}
