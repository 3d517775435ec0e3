/*
 * Joins the audio engine to the stored preferences, the parameters dialog and the playback code.
 * Start-up first hands the engine its client callbacks, then starts it behind a progress window,
 * and gives up on the engine when it fails to start or is not available. The dialog edits a Fields
 * copy of the preferences, and only ShowAudioPreferences writes that copy back. Whenever audio has
 * been started or restarted, the MIDI layer is told whether the engine now drives the clock.
 */
#include "app/AudioPrefsDlg.h"

#include <cstring>
#include <string>

#include "app/AppGlobals.h"
#include "audio/EngineHost.h"
#include "framework/CodePage.h"
#include "framework/FileDialog.h"
#include "framework/Paths.h"
#include "framework/StringTable.h"
#include "midi/ClockPerformer.h"
#include "midi/MidiLayer.h"
#include "model/Playback.h"
#include "model/Preferences.h"
#include "platform/PlugInRack.h"
#include "platform/PortLayer.h"
#include "platform/VSTDeviceDefs.h"

namespace {

constexpr UINT kStartProgressTemplate = 406, kNoInstrumentQuestion = 418;
// Texts of the string table (ids of no command, so no menu entry shows them as its prompt).
constexpr UINT kNoAudioOutputString = 40100, kPlugInFolderTitle = 40101, kWaveFileFilter = 40102;
constexpr int kRates[] = {44100, 48000, 96000};
constexpr int kBuffers[] = {32, 64, 128, 256, 512};

}  // namespace

// The driver names are compared as text, since comparing the two arrays with == would compare
// their addresses.
bool CAudioPrefsDlg::Fields::operator==(const Fields& o) const {
    return useEngine == o.useEngine && bitDepth == o.bitDepth && sampleRate == o.sampleRate &&
           bufferSize == o.bufferSize && std::strcmp(driverName, o.driverName) == 0;
}

CAudioPrefsDlg::Fields CAudioPrefsDlg::StoredFields() {
    Fields f;
    f.useEngine = g_preferences.Byte(Preferences::kUseEngine);
    f.bitDepth = g_preferences.Dword(Preferences::kBitDepth);
    f.sampleRate = g_preferences.Dword(Preferences::kSampleRate);
    f.bufferSize = g_preferences.Dword(Preferences::kBufferSize);
    fw::CopyText(f.driverName, sizeof f.driverName, g_preferences.Text(Preferences::kDriverName));
    return f;
}

void CAudioPrefsDlg::Store(const Fields& f) {
    g_preferences.SetByte(Preferences::kUseEngine, f.useEngine);
    g_preferences.SetDword(Preferences::kBitDepth, f.bitDepth);
    g_preferences.SetDword(Preferences::kSampleRate, f.sampleRate);
    g_preferences.SetDword(Preferences::kBufferSize, f.bufferSize);
    g_preferences.SetText(Preferences::kDriverName, f.driverName);
}

void CAudioPrefsDlg::InitControls() {
    fields = StoredFields();
    changed = false;
    for (int r : kRates) AddComboString(kRate, std::to_string(r).c_str());
    for (int b : kBuffers) AddComboString(kBuffer, std::to_string(b).c_str());
    // A stored rate outside kRates selects the first entry: 22050 shows as 44100, and OK then
    // stores 44100. The indexes here must keep to the order of kRates, as Rate() maps them back.
    SetComboSel(kRate, fields.sampleRate == 48000 ? 1 : fields.sampleRate == 96000 ? 2 : 0);
    const int b = fields.bufferSize;
    // Any size other than the first four selects the last entry, 512, which is also what Buffer()
    // returns when nothing is selected.
    SetComboSel(kBuffer, b == 32 ? 0 : b == 64 ? 1 : b == 128 ? 2 : b == 256 ? 3 : 4);
    SetCheck(kBits16, fields.bitDepth != 24);
    SetCheck(kBits24, fields.bitDepth == 24);
    // Entry 0 stays selected when the stored driver is not among those the engine lists.
    int selected = 0;
    char name[300];
    // The list position doubles as the engine's driver index, which FollowPanel and the panel
    // button pass on, so the combo must keep the engine's order.
    for (int i = 0; EngineHost::GetDriverName(i, name, sizeof name); ++i) {
        AddComboString(kDriver, name);
        if (std::strcmp(name, fields.driverName) == 0) selected = i;
    }
    SetComboSel(kDriver, selected);
    FollowPanel();
}

int CAudioPrefsDlg::Rate() const {
    const int at = const_cast<CAudioPrefsDlg*>(this)->GetComboSel(kRate);
    return at >= 0 && at < 3 ? kRates[at] : 44100;
}

int CAudioPrefsDlg::Buffer() const {
    const int at = const_cast<CAudioPrefsDlg*>(this)->GetComboSel(kBuffer);
    return at >= 0 && at < 5 ? kBuffers[at] : 512;
}

void CAudioPrefsDlg::FollowPanel() {
    fw::audio::DriverInfo info;
    EnableControl(kPanel, EngineHost::GetDriverInfo(GetComboSel(kDriver), &info) && info.hasPanel != 0);
}

void CAudioPrefsDlg::OnControl(int id) {
    switch (id) {
    case IDOK:
        // Rate and buffer are read from the combos only here, while the bit depth has followed its
        // buttons all along. The comparison with the stored preferences has to come before Store,
        // after which the two would be equal.
        fields.sampleRate = Rate();
        fields.bufferSize = Buffer();
        GetComboText(kDriver, GetComboSel(kDriver), fields.driverName, sizeof fields.driverName);
        changed = !(fields == StoredFields());
        break;
    case kDriver:
        GetComboText(kDriver, GetComboSel(kDriver), fields.driverName, sizeof fields.driverName);
        // Choosing a driver opens it at once, with the rate and buffer the combos show at that
        // moment.
        EngineHost::OpenDriver(fields.driverName, Rate(), Buffer());
        FollowPanel();
        break;
    case kPanel: EngineHost::ShowDriverPanel(GetComboSel(kDriver)); break;
    case kBits16:
    case kBits24:
        fields.bitDepth = id == kBits24 ? 24 : 16;
        // The two buttons are set by hand as a pair, so exactly one is checked after either is
        // clicked.
        SetCheck(kBits16, id == kBits16);
        SetCheck(kBits24, id == kBits24);
        break;
    default: break;
    }
    // The base class gets every id last, so on OK the fields are complete before it acts on the
    // button.
    CStdDlg::OnControl(id);
}

void ShowAudioPreferences() {
    EngineHost::StopAudio();
    CAudioPrefsDlg dlg;
    if (dlg.RunModal(CAudioPrefsDlg::kTemplateId)) {
        CAudioPrefsDlg::Store(dlg.fields);
        if (dlg.changed)
            EngineHost::OpenDriver(dlg.fields.driverName, dlg.fields.sampleRate, dlg.fields.bufferSize);
    }
    EngineHost::StartAudio();
    // Asks the engine whether audio really runs, as StartAudio may have had no driver to start.
    if (g_app.midi) g_app.midi->SetEngineDrivesClock(EngineHost::AudioRunning());
}

void InstallEngineClient() {
    // Each callback looks up g_app.midi or the performer when it is called, so the client can be
    // installed before the MIDI layer exists; ticks arriving until then are dropped.
    EngineClient client;
    client.engineTick = [](double ms) {
        if (g_app.midi) g_app.midi->EngineTick(ms);
    };
    client.playing = [] { return PlaybackRunning().load(); };
    client.positionTick = [] { return ThePerformer().GetCurrentTick(); };
    client.lastBarTick = [] { return ThePerformer().GetLastBarTick(); };
    client.takePositionReset = [] { return ThePerformer().TakePositionReset(); };
    client.generateAhead = [](int ticks) { ThePerformer().GenerateAhead(ticks); };
    EngineHost::SetClient(client);
}

void LoadDeviceDefinitions() {
    VSTDeviceDefs* defs = GetVSTDeviceDefs();
    // Set before Load, so the fallback controller is in place while the definitions are read.
    defs->defaultVolumeController = g_preferences.Byte(Preferences::kVolumeCtrl);
    defs->Load({fw::UserDataFolder() + "/VSTDevices", fw::InstalledDataFolder() + "/VSTDevices"},
               &EngineHost::HasInstrumentNamed);
}

// Three outcomes: a failed start closes the engine without a question, a start without instruments
// asks first and then closes it, and a missing output driver only warns and still returns true.
bool StartAudioEngine(CWnd* mainWindow) {
    InstallEngineClient();
    bool started = false;
    {
        // The inner block destroys the progress dialog before the question or the alert can
        // appear. Progress is optional: if it cannot open, the engine starts all the same.
        CProgressDlg progress;
        const bool shown = progress.Open(kStartProgressTemplate);
        if (shown) progress.SetRange(0, 8);
        started = EngineHost::Start(mainWindow);
        if (shown) progress.Close();
    }
    if (!started || !EngineHost::Available()) {
        if (started) {
            CDialog question(kNoInstrumentQuestion, mainWindow);
            if (question.DoModal() == IDOK) g_preferences.SetByte(Preferences::kUseEngine, 0);
        }
        EngineHost::Shutdown();
        return false;
    }
    // The rack starts with the first instrument (the General MIDI font) on port 2000.
    fw::audio::PlugInRecord first;
    // Fills only an empty rack, so plug-ins already there are kept.
    if (PlugInTable::GetCount() == 0 && EngineHost::GetInstrument(0, &first))
        PlugInTable::AddInstrument(PlugInTable::GetCount(), first);
    if (!EngineHost::DriverOpen()) {
        std::string text;
        fw::LoadStringResource(kNoAudioOutputString, text);
        ShowAlert(kAlertCaution, text.c_str());
    }
    if (g_app.midi) g_app.midi->SetEngineDrivesClock(EngineHost::AudioRunning());
    return true;
}

void ChoosePlugInFolder() {
    // The chooser gets the stored folder and changes this copy; the preference is written only
    // when it returns true.
    std::string folder = g_preferences.Text(Preferences::kVstFolder), title;
    fw::LoadStringResource(kPlugInFolderTitle, title);
    if (fw::ChooseFolder(title.c_str(), folder)) g_preferences.SetText(Preferences::kVstFolder, folder.c_str());
}

void ChooseWaveFile() {
    std::string filter;
    fw::LoadStringResource(kWaveFileFilter, filter);
    // The first argument, false, makes this a save dialog, hence the prompt before an existing
    // file is overwritten.
    CFileDialog dialog(false, "wav", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str());
    if (dialog.DoModal() != IDOK) return;
    EngineHost::ArmRecording(fw::ToUtf8(dialog.GetPathName().c_str()).c_str());
}
