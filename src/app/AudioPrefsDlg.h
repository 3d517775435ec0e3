// The application's side of the audio engine: its start-up behind the progress dialog, the
// audio parameters dialog (template 401), recording the engine's output to a wave file and the
// choice of the plug-in folder.
#pragma once
#include <cstdint>

#include "platform/StdDlg.h"

class CWnd;

class CAudioPrefsDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 401;
    enum : int { kRate = 3, kBuffer = 4, kDriver = 5, kPanel = 6, kBits16 = 7, kBits24 = 8 };

    void InitControls() override;
    void OnControl(int id) override;

    // The dialog's copy of the audio preferences, and whether OK found it changed.
    struct Fields {
        std::uint8_t useEngine = 0;
        std::int32_t bitDepth = 16, sampleRate = 44100, bufferSize = 512;
        char driverName[256] = {};
        bool operator==(const Fields&) const;
    };
    static Fields StoredFields();
    static void Store(const Fields& fields);
    Fields fields;
    bool changed = false;

private:
    void FollowPanel();
    int Rate() const;
    int Buffer() const;
};

// The menu's audio parameters: audio stops, the dialog runs, OK stores its fields and reopens
// the driver when they changed; audio starts again in every case.
void ShowAudioPreferences();

// Start-up with the engine in use: progress 406 while the engine starts and scans; no
// instrument found asks 418 (yes stops using the engine from now on) and the engine closes; no
// driver opened says there is no audio output (the MIDI ports play as before). True when the
// engine stays in use.
bool StartAudioEngine(CWnd* mainWindow);
// Reads the device definitions of the software instruments (VSTDevices/*.xml of the writable
// folder, else of the installed data folder), keeping devices of the engine's scanned
// instruments; a sound's volume falls back to the preferences' volume controller.
void LoadDeviceDefinitions();
// The song clock and the performer as the engine's audio block reaches them.
void InstallEngineClient();
// The menu's recording: a wave file chosen and the engine armed to record into it.
void ChooseWaveFile();
// The menu's plug-in folder: chosen and stored (the engine scans it at its next start).
void ChoosePlugInFolder();
