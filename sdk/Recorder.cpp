#include "sdk/Recorder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <thread>

#include "engine/Components.h"
#include "engine/Engine.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Url.h"
#include "engine/media/ClipProbe.h"
#include "engine/media/Mp4Writer.h"
#include "sdk/FrameQueue.h"

namespace sdk {

namespace {

Recorder* gInstance = nullptr;

SharingScreenBuilder& Builder() {
    static SharingScreenBuilder builder;
    return builder;
}

// Keeps an engine's desktop recorder for that engine's life, so that a clip being written
// when the app ends is finished first.
class RecorderHost : public eng::Component {
  public:
    ~RecorderHost() override;
    std::unique_ptr<DesktopRecorder> recorder;
};

RecorderHost* gHost = nullptr;

RecorderHost::~RecorderHost() {
    if (gHost == this) gHost = nullptr;
}

// The one place a clip is played: the desktop's own player for now. Switch this over to
// the intro video's player (engine/media) once it can play a file.
void PlayClipFile(const std::string& path) {
    eng::OpenURL(path);
}

// Whether a folder can be written or made: the nearest part of the path that exists must
// be a folder this process may write.
bool FolderWritable(const std::string& dir) {
    std::error_code ec;
    for (std::filesystem::path p = dir; !p.empty(); p = p.parent_path()) {
        const auto st = std::filesystem::status(p, ec);
        if (std::filesystem::exists(st))
            return std::filesystem::is_directory(st) && access(p.c_str(), W_OK | X_OK) == 0;
        if (p == p.parent_path()) break;
    }
    return false;
}

// An open, locked handle on a clip being written.
// It keeps the folder open too, so the file can be found again should the folder be moved.
class PartLock {
  public:
    ~PartLock() {
        Release();
        if (dir_ >= 0) ::close(dir_);
    }
    bool Take(const std::string& folder, const std::string& name, std::string* error) {
        name_ = name;
        dir_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_ >= 0) fd_ = ::openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            *error = "cannot write " + eng::Log::Quote(eng::files::Join(folder, name), 4096) +
                     ": " + std::strerror(errno);
            Release();
            return false;
        }
        return true;
    }
    // Removes the file wherever its folder is now.
    void Remove() {
        Release();
        if (dir_ >= 0) ::unlinkat(dir_, name_.c_str(), 0);
    }
    bool Sync(std::string* error) {
        if (fd_ >= 0 && ::fsync(fd_) == 0) return true;
        *error = std::string("cannot write the clip out: ") + std::strerror(errno);
        return false;
    }
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1, dir_ = -1;
    std::string name_;
};

// Names of the clips this game writes: ringmerge-YYYYMMDD-HHMMSS[-N].mp4
bool IsClipName(std::string_view name) {
    constexpr std::string_view kStart = "ringmerge-", kEnd = ".mp4";
    if (name.size() < kStart.size() + 15 + kEnd.size() || name.substr(0, kStart.size()) != kStart ||
        name.substr(name.size() - kEnd.size()) != kEnd)
        return false;
    const std::string_view stamp =
        name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
    auto digits = [](std::string_view d) {
        return !d.empty() &&
               std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(stamp.substr(0, 8)) || stamp[8] != '-' || !digits(stamp.substr(9, 6))) return false;
    const std::string_view more = stamp.substr(15);
    return more.empty() || (more[0] == '-' && digits(more.substr(1)));
}

// Clips a crash left half-written: this game's names with ".part", that nobody holds locked.
void RemoveStaleParts(const std::string& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view kPart = ".part";
        if (name.size() <= kPart.size() ||
            name.compare(name.size() - kPart.size(), kPart.size(), kPart) != 0 ||
            !IsClipName(std::string_view(name).substr(0, name.size() - kPart.size())))
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (::unlink(it->path().c_str()) == 0)
                eng::Log::Line("Recording: removed a clip left unfinished, " +
                               eng::Log::Quote(it->path().string(), 4096));
        }
        ::close(fd);
    }
}

std::string ClipName(std::chrono::system_clock::time_point t, int n) {
    const time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "ringmerge-%Y%m%d-%H%M%S", &tm);
    return std::string(buf) + (n > 1 ? "-" + std::to_string(n) : "") + ".mp4";
}

}  // namespace

Recorder& Recorder::Instance() {
    if (gInstance) return *gInstance;
    eng::Engine& e = eng::Engine::Current();
    if (gHost && &gHost->gameObject().engine() == &e && gHost->gameObject().alive())
        return *gHost->recorder;
    eng::GameObject* o = e.CreateObject("RecordingSDK");
    e.DontDestroyOnLoad(o);
    auto* host = o->AddComponent<RecorderHost>();
    host->recorder = std::make_unique<DesktopRecorder>(e);
    gHost = host;
    return *host->recorder;
}

void Recorder::SetInstance(Recorder* r) {
    gInstance = r;
}

struct DesktopRecorder::Session {
    FrameQueue queue;
    std::thread thread;
    std::string path, folder;
    eng::media::Mp4Writer::Settings settings;
    uint64_t serial = 0;

    explicit Session(size_t frames) : queue(frames) {}
    void Join() {
        if (thread.joinable()) thread.join();
    }
};

DesktopRecorder::DesktopRecorder(eng::Engine& e, RecorderOptions o)
    : engine_(e), opts_(std::move(o)), life_(std::make_shared<Life>(Life{this})) {
    if (!opts_.clock) opts_.clock = [] { return std::chrono::system_clock::now(); };
    // Above the scenes: one loaded later would cover it.
    sceneToken_ = engine_.sceneLoaded.Subscribe([this](const std::string&) {
        if (sharingOpen_ && engine_.Resolve(sharing_)) BuildSharing();
    });
    RemoveStaleParts(Folder());
    IsReadyForRecording();  // the first readiness notice
}

DesktopRecorder::~DesktopRecorder() {
    life_.reset();  // notices still on their way are dropped
    if (recording_) engine_.StopFrameCapture();
    if (current_) current_->queue.Close();
    for (auto& s : finishing_) s->Join();
    if (current_) current_->Join();
    engine_.sceneLoaded.Unsubscribe(sceneToken_);
    if (eng::GameObject* o = engine_.Resolve(sharing_)) engine_.Destroy(o);
}

void DesktopRecorder::SetSharingScreen(SharingScreenBuilder b) {
    Builder() = std::move(b);
}

std::string DesktopRecorder::Folder() const {
    const std::string dir =
        opts_.folder.empty() ? eng::files::Join(eng::Paths::DataDir(), "videos") : opts_.folder;
    std::error_code ec;
    const auto abs = std::filesystem::absolute(dir, ec);
    return ec ? dir : abs.lexically_normal().string();
}

bool DesktopRecorder::IsRecordingSupported() {
    return eng::media::Mp4Writer::EncoderAvailable();
}

bool DesktopRecorder::IsReadyForRecording() {
    const bool ready = engine_.CanCaptureFrames() && FolderWritable(Folder());
    if (int(ready) != ready_) {
        ready_ = int(ready);
        Notify([ready](DesktopRecorder& r) { r.readyForRecording.Invoke(ready); });
    }
    return ready;
}

void DesktopRecorder::Notify(std::function<void(DesktopRecorder&)> fn) {
    engine_.Post([life = std::weak_ptr<Life>(life_), fn = std::move(fn)] {
        if (auto l = life.lock()) fn(*l->recorder);
    });
}

// The encoder thread of one recording: opens the file, encodes what arrives, and at the
// end writes the file out and reads it back for the sharing screen.
void DesktopRecorder::Encode(Session& s, const std::function<void(Clip)>& report) {
    // Below the game, so that a busy encoder costs it no frames.
    setpriority(PRIO_PROCESS, gettid(), 10);
    Clip clip;
    clip.path = s.path;
    clip.folder = s.folder;
    const std::string part = s.path + ".part";
    eng::media::Mp4Writer writer;
    bool ok = eng::files::MakeDirs(s.folder);
    if (!ok) clip.error = "cannot make the folder " + eng::Log::Quote(s.folder, 4096);
    // Locked while it is written, so a later start can tell a clip left by a crash from one
    // that another copy of the game is writing.
    PartLock lock;
    if (ok) ok = lock.Take(s.folder, std::filesystem::path(part).filename().string(), &clip.error);
    if (ok) ok = writer.Open(part, s.settings, &clip.error);
    if (!ok) report(clip);
    FrameQueue::Item item;
    while (s.queue.Pop(item)) {
        if (ok && !writer.Add(item.pixels, item.index, &clip.error)) {
            ok = false;
            report(clip);
        }
        s.queue.Done(item);
    }
    std::error_code ec;
    auto drop = [&] { lock.Remove(); };
    if (ok && writer.framesWritten() == 0) {
        ok = false;
        clip.error = "no frame was recorded";
        report(clip);
    }
    if (!ok) {
        drop();
        return;
    }
    if (!writer.Finish(&clip.error)) {
        drop();
        report(clip);
        return;
    }
    // On the disk before it takes its final name: a power cut never leaves a cut-off clip.
    if (!lock.Sync(&clip.error)) {
        drop();
        report(clip);
        return;
    }
    std::filesystem::rename(part, s.path, ec);
    if (ec) {
        clip.error = "cannot name the clip " + eng::Log::Quote(s.path, 4096) + ": " + ec.message();
        drop();
        report(clip);
        return;
    }
    lock.Release();
    eng::files::SyncFolder(s.folder);
    eng::media::ClipFacts facts;
    if (!eng::media::ProbeClip(s.path, eng::media::ProbeDepth::FirstFrame, facts, &clip.error)) {
        report(clip);
        return;
    }
    clip.width = facts.width;
    clip.height = facts.height;
    clip.frames = facts.frames;
    clip.seconds = facts.seconds;
    clip.firstFrame = std::move(facts.firstFrame);
    report(clip);
}

void DesktopRecorder::StartRecording() {
    if (recording_) return;
    if (!IsRecordingSupported() || !IsReadyForRecording()) {
        eng::Log::Line("Recording: cannot start here (no encoder, no frames or no folder)");
        return;
    }
    auto s = std::make_unique<Session>(opts_.queueFrames);
    s->serial = ++serial_;
    s->folder = Folder();
    const auto now = opts_.clock();
    for (int n = 1;; ++n) {
        s->path = eng::files::Join(s->folder, ClipName(now, n));
        if (!eng::files::Exists(s->path) && !eng::files::Exists(s->path + ".part")) break;
    }
    const eng::Vec2 canvas = engine_.ScreenSize();
    const int h = std::max(2, opts_.height / 2 * 2);
    const int w = std::max(2, int(std::lround(h * canvas.x / canvas.y / 2)) * 2);
    s->settings.width = w;
    s->settings.height = h;
    s->settings.frameRate = opts_.frameRate;

    Session* raw = s.get();
    // Runs on the encoder thread, so it touches nothing of the recorder's own.
    auto report = [&engine = engine_, life = std::weak_ptr<Life>(life_), raw](Clip clip) {
        engine.Post([life, raw, clip = std::move(clip)]() mutable {
            if (auto l = life.lock()) l->recorder->Finished(raw, std::move(clip));
        });
    };
    s->thread = std::thread([raw, report] { Encode(*raw, report); });
    current_ = std::move(s);
    engine_.StartFrameCapture(opts_.frameRate, [raw](eng::FramePixels& frame, int64_t index) {
        raw->queue.Push(frame, index);
    });
    recording_ = true;
    Notify([](DesktopRecorder& r) { r.recordingStarted.Invoke(); });
}

void DesktopRecorder::StopRecording() {
    if (!recording_) return;
    engine_.StopFrameCapture();
    recording_ = false;
    current_->queue.Close();
    dropped_ += current_->queue.dropped();
    clip_ = {};
    clip_.path = current_->path;
    clip_.folder = current_->folder;
    clip_.saving = true;
    clipSerial_ = current_->serial;
    finishing_.push_back(std::move(current_));
}

void DesktopRecorder::Finished(Session* s, Clip clip) {
    const uint64_t serial = s->serial;  // s is gone once reaped
    if (current_.get() == s) {
        // Failed while recording: the game goes on without it.
        engine_.StopFrameCapture();
        recording_ = false;
        s->queue.Close();
        dropped_ += s->queue.dropped();
        clipSerial_ = s->serial;
        finishing_.push_back(std::move(current_));
    }
    for (size_t i = 0; i < finishing_.size(); ++i) {
        if (finishing_[i].get() != s) continue;
        s->Join();  // it ends with this report, or once its queue is closed
        finishing_.erase(finishing_.begin() + long(i));
        break;
    }
    if (clip.error.empty())
        eng::Log::Line("Recording saved to " + eng::Log::Quote(clip.path, 4096));
    else
        eng::Log::Warn("Recording failed: " + clip.error);
    const bool latest = serial >= clipSerial_;
    if (latest) clip_ = std::move(clip);
    recordingStopped.Invoke();
    if (latest && sharingOpen_) BuildSharing();
}

void DesktopRecorder::Flush() {
    if (current_) current_->queue.WaitIdle();
    for (auto& s : finishing_) s->Join();
}

void DesktopRecorder::ShowSharingModal() {
    if (clip_.path.empty()) {
        eng::Log::Line("Recording: nothing recorded yet");
        return;
    }
    sharingOpen_ = true;
    BuildSharing();
}

void DesktopRecorder::BuildSharing() {
    if (eng::GameObject* old = engine_.Resolve(sharing_)) engine_.Destroy(old);
    sharing_ = {};
    const SharingScreenBuilder& build = Builder();
    if (!build) {
        const std::string clipText =
            clip_.error.empty() ? eng::Log::Quote(clip_.path, 4096) : clip_.error;
        eng::Log::Line((clip_.saving ? "Recording: writing " : "Recording: ") + clipText);
        return;
    }
    const std::weak_ptr<Life> life = life_;
    auto with = [life](void (*fn)(DesktopRecorder&)) {
        return [life, fn] {
            if (auto l = life.lock()) fn(*l->recorder);
        };
    };
    const SharingView view{
        clip_,
        with([](DesktopRecorder& r) { eng::OpenURL(r.clip_.folder); }),
        with([](DesktopRecorder& r) { r.PlayLastRecording(); }),
        with([](DesktopRecorder& r) { r.CloseSharing(); }),
    };
    if (eng::GameObject* root = build(engine_, view)) {
        engine_.DontDestroyOnLoad(root);
        sharing_ = root->ref();
    }
}

void DesktopRecorder::CloseSharing() {
    sharingOpen_ = false;
    if (eng::GameObject* o = engine_.Resolve(sharing_)) engine_.Destroy(o);
    sharing_ = {};
}

void DesktopRecorder::PlayLastRecording() {
    if (clip_.path.empty())
        eng::Log::Line("Recording: nothing recorded yet");
    else if (clip_.saving)
        eng::Log::Line("Recording: the clip is still being written");
    else if (!clip_.error.empty())
        eng::Log::Line("Recording: no clip to play (" + clip_.error + ")");
    else
        PlayClipFile(clip_.path);
}

}  // namespace sdk
