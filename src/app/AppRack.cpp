#include "app/AppRack.h"

#include <fstream>
#include <iterator>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "app/StatBar.h"
#include "app/VSTWnd.h"
#include "app/ZelApp.h"
#include "audio/RackText.h"
#include "framework/StringTable.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "platform/PlugInRack.h"
#include "platform/PortLayer.h"

namespace {

// "These plug-ins of the score's rack are not installed and were left out: " + the names.
constexpr UINT kMissingPlugIns = 6814;

void ReadScoreRack(CScore& score) {
    score.rackTextKept = false;
    if (!g_app.audioEngineOn || !g_app.windowsNT5) return;
    const auto result =
        VSTRackText::Read(static_cast<const char*>(score.rackText.GetData()), score.rackText.GetSize());
    if (result.missing.empty() && !result.cut) return;
    // What the rack could not take stays in the score for its next save.
    score.rackTextKept = true;
    std::string text, names;
    fw::LoadStringResource(kMissingPlugIns, text);
    for (const std::string& n : result.missing) names += (names.empty() ? "" : ", ") + n;
    ShowAlert(kAlertCaution, (text + names).c_str());
}

bool WriteScoreRack(CScore& score, std::string& text) {
    if (!g_app.audioEngineOn) return false;
    // The rack as it is now, with the plug-ins of the score's own text that are not installed
    // carried on as they were read.
    text = score.rackTextKept ? VSTRackText::Write(VSTRackText::MissingElements(
                                    static_cast<const char*>(score.rackText.GetData()), score.rackText.GetSize()))
                              : VSTRackText::Write();
    return true;
}

void RackChanged() {
    if (CVSTWnd* wnd = TheRackWindow()) wnd->RunCommand(CVSTWnd::kRefreshCommand);
}

// The rack window's labels, the processor load also on the status bar.
void ShowRackMeter(int which, const char* text) {
    if (CVSTWnd* wnd = TheRackWindow()) wnd->ShowMeter(which, text);
    if (which == 0)
        if (CStatBar* status = g_app.mainFrame ? g_app.mainFrame->GetStatusBar() : nullptr) status->SetMessage(text);
}

}  // namespace

void InstallRackLinks() {
    PlugInTable::SetAppLinks(&CZelApp::ReplacePortInTracks, &RackChanged, &ShowRackMeter, &CZelApp::HoldRackSends);
    g_model.readRackText = &ReadScoreRack;
    g_model.writeRackText = &WriteScoreRack;
}

bool LoadRackFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    PlugInTable::CloseAll();
    VSTRackText::Read(bytes.data(), bytes.size());
    return true;
}

bool SaveRackFile(const std::string& path) {
    const std::string text = VSTRackText::Write();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    return bool(out.flush());
}
