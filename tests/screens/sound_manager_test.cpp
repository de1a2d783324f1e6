/*
 * Checks how named sounds reach the audio device, using the null device, which keeps its sources,
 * their play counts and a log of calls for inspection. The fixture gives the manager five sounds,
 * two of them with the same name, and a settings store whose switches the tests flip. Calls go to
 * the manager by name, and the outcome is read from the source that belongs to the sound's place
 * in the list. The music's remembered name decides whether a further request starts it, so the
 * order of play, pause and stop matters.
 */
#include <gtest/gtest.h>

#include "engine/Components.h"
#include "engine/audio/Audio.h"
#include "progress/SettingsFixture.h"
#include "screens/Sound.h"
#include "screens/SoundManager.h"

namespace {

class SoundManagerTest : public testutil::SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        store = CreateStore();
        device = dynamic_cast<eng::NullAudioDevice*>(engine->audio());
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can use the
        // device without checking it.
        ASSERT_NE(device, nullptr);
        eng::GameObject* o = engine->CreateObject("GameManager");
        // The list is filled after AddComponent but while this scope is open. The first test finds
        // a source for each sound without stepping a frame.
        eng::Engine::BuildScope scope(*engine);
        manager = o->AddComponent<SoundManager>();
        for (size_t i = 0; i < clips.size(); ++i) {
            Sound s;
            s.clip = &clips[i];
            s.loop = clips[i].name == "background_music";
            s.volume = 0.5f + 0.1f * float(i);
            manager->sounds.push_back(s);
        }
    }

    // Play() calls that reached the source of sounds[i].
    int Plays(size_t i) { return device->sources.at(Source(i)).plays; }
    bool Playing(size_t i) { return device->IsPlaying(Source(i)); }
    // Needs a sound that already has its source; an index past the list throws.
    eng::SourceId Source(size_t i) { return manager->sounds.at(i).audioSource()->id(); }

    // Each Sound keeps a pointer to its element, so the vector is const: growing it could move the
    // clips and leave those pointers dangling.
    const std::vector<eng::AudioClip> clips = {
        {"tap", {1}}, {"move", {2}}, {"combo", {3}}, {"background_music", {4}}, {"tap", {5}},
    };
    // Places in the list above; reordering the clips means changing these too.
    static constexpr size_t kTap = 0, kMove = 1, kMusic = 3, kSecondTap = 4;
    GameSettings* store = nullptr;
    eng::NullAudioDevice* device = nullptr;
    SoundManager* manager = nullptr;
};

TEST_F(SoundManagerTest, EachSoundGetsOneSourceAtCreationAndNothingPlays) {
    ASSERT_EQ(device->sources.size(), clips.size());
    for (size_t i = 0; i < clips.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& src = device->sources.at(Source(i));
        EXPECT_EQ(src.clip, &clips[i]);
        EXPECT_FLOAT_EQ(src.volume, 0.5f + 0.1f * float(i));
        EXPECT_EQ(src.loop, i == kMusic);
    }
    // Setting up clip, volume and loop leaves no entry, so an empty log means nothing was asked to
    // play.
    EXPECT_TRUE(device->log.empty());
    manager->PlayEffect("move");
    manager->PlayEffect("move");  // restarts on its own source
    EXPECT_EQ(device->sources.size(), clips.size());
    EXPECT_EQ(Plays(kMove), 2);
}

TEST_F(SoundManagerTest, EffectsFollowTheSoundSwitchAndMusicTheMusicSwitch) {
    struct Case {
        bool sound, music;
    };
    for (Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "sound " << c.sound << " music " << c.music);
        store->sound(c.sound);
        store->music(c.music);
        // Play counts add up over the whole test, so each case compares against the counts taken
        // just before it.
        const int taps = Plays(kTap), moves = Plays(kMove), music = Plays(kMusic);

        manager->Tap();
        manager->PlayEffect("move");
        manager->PlayMusic("background_music");

        EXPECT_EQ(Plays(kTap) - taps, c.sound ? 1 : 0);
        EXPECT_EQ(Plays(kMove) - moves, c.sound ? 1 : 0);
        EXPECT_EQ(Plays(kMusic) - music, c.music ? 1 : 0);
        EXPECT_EQ(manager->playingBg(), c.music ? "background_music" : "");
        // Without this stop the second case would still hold the music's name, its request would
        // be ignored, and it would count 0 plays where 1 is expected.
        manager->StopMusic("background_music");
    }
}

TEST_F(SoundManagerTest, MusicIsNeverRestartedUntilStopped) {
    manager->PlayMusic("background_music");
    manager->PlayMusic("background_music");
    EXPECT_EQ(Plays(kMusic), 1);
    EXPECT_TRUE(Playing(kMusic));

    manager->PauseMusic("background_music");
    EXPECT_FALSE(Playing(kMusic));
    EXPECT_EQ(manager->playingBg(), "background_music");
    manager->PlayMusic("background_music");  // paused is not stopped
    EXPECT_EQ(Plays(kMusic), 1);

    // A name that matches no sound changes nothing, so the music stays remembered.
    manager->StopMusic("no such sound");
    EXPECT_EQ(manager->playingBg(), "background_music");
    manager->StopMusic("background_music");
    EXPECT_EQ(manager->playingBg(), "");
    EXPECT_FALSE(Playing(kMusic));
    manager->PlayMusic("background_music");  // from the beginning
    EXPECT_EQ(Plays(kMusic), 2);

    // Stopping any existing sound forgets the music's name.
    manager->StopMusic("move");
    EXPECT_EQ(manager->playingBg(), "");
}

TEST_F(SoundManagerTest, MusicOffAtStartIsNotRememberedAndSwitchingOnStartsIt) {
    store->music(false);
    manager->PlayMusic("background_music");
    // If the name were kept while music is off, the request after switching on would be taken for
    // music already running and ignored.
    EXPECT_EQ(manager->playingBg(), "");
    EXPECT_EQ(Plays(kMusic), 0);

    store->music(true);
    manager->PlayMusic("background_music");
    EXPECT_EQ(Plays(kMusic), 1);
    EXPECT_EQ(manager->playingBg(), "background_music");
}

TEST_F(SoundManagerTest, UnknownNamesAreSilentAndTheFirstOfTwoNamesWins) {
    logs.clear();
    manager->PlayEffect("boom");
    manager->PauseMusic("boom");
    manager->StopMusic("boom");
    manager->PlayEffect("Tap");  // names are case-sensitive
    EXPECT_TRUE(device->log.empty());
    // An unknown name produces neither a device call nor a line in the log.
    EXPECT_TRUE(logs.empty());

    manager->Tap();
    manager->Tap();
    EXPECT_EQ(Plays(kTap), 2);
    // The lookup ends at the first match, so the second clip called "tap" cannot be reached by
    // name.
    EXPECT_EQ(Plays(kSecondTap), 0);
}

// The name comes from the clip, so it works without a source, and a Sound without a clip gives an
// empty string.
TEST(Sound, WithoutASourceDoesNothing) {
    eng::Engine engine;
    eng::AudioClip clip{"tap", {1}};
    Sound s;
    s.clip = &clip;
    s.Play();
    s.Stop();
    s.Pause();
    EXPECT_EQ(s.name(), "tap");
    EXPECT_EQ(Sound{}.name(), "");
    EXPECT_TRUE(dynamic_cast<eng::NullAudioDevice*>(engine.audio())->log.empty());
}

}  // namespace
