#pragma once

// Microphone and loudspeaker volume and mute state. This platform offers no
// such control to the application: every operation changes nothing, the
// volume getters answer -1 (no volume available) and the others 0. Cheap to
// make as a local object wherever it is needed.
class VolumeController
{
public:
    VolumeController() = default;

    int getMicrophoneVolume() { return -1; }
    int setMicrophoneVolume(int) { return 0; }
    int increaseMicrophoneVolume(unsigned int) { return 0; }
    int decreaseMicrophoneVolume(unsigned int) { return 0; }
    int isMicrophoneMute() { return 0; }
    int setMicrophoneMute(bool) { return 0; }
    int toggleMicrophoneMute() { return 0; }

    int getLoudspeakerVolume() { return -1; }
    int setLoudspeakerVolume(int) { return 0; }
    int increaseLoudspeakerVolume(unsigned int) { return 0; }
    int decreaseLoudspeakerVolume(unsigned int) { return 0; }
    int isLoudspeakerMute() { return 0; }
    int setLoudspeakerMute(bool) { return 0; }
    int toggleLoudspeakerMute() { return 0; }
};
