// The preferences sheet (Options > 参数设置): seven pages over the live preferences record,
// without Apply. Each page fills its controls from the record when it is first shown and
// stores them on OK; the folder chosen by browsing, the fonts, the colours and the background
// picture reach the record at once. Cancel puts the whole record back as it was when the sheet
// opened and takes its theme again.
#pragma once
#include <string>
#include <vector>

#include "framework/PropertySheet.h"

class CPrefPage : public CPropertyPage {
public:
    // The pages' templates in their order in the sheet.
    enum Template : UINT {
        kGeneral = 230,
        kLayout = 228,
        kFonts = 229,
        kLibraries = 231,
        kPlayback = 232,
        kDynamics = 271,
        kColors = 399,
    };
    static constexpr int kPages = 7;
    static constexpr UINT kTemplates[kPages] = {kGeneral, kLayout, kFonts, kLibraries, kPlayback, kDynamics, kColors};
    static constexpr UINT kCaption = 6412;

    // General page.
    enum : int {
        kFolder = 3, kBrowse = 4, kDragChromatic = 5, kUseDefaultDevice = 6, kDefaultDevice = 7,
        kMiddleC3 = 12, kMiddleC5 = 14, kAutoSave = 19, kSaveMinutes = 20, kNoteNames = 21,
    };
    // Libraries page: the six combos (allotment, chord, drum, expression, instrument, guitar).
    enum : int { kFirstLibrary = 3, kLibraryAutoSave = 9 };
    // Playback page.
    enum : int { kSyncOn = 6, kSyncDevice = 7 };
    // Dynamics page.
    enum : int { kFirstVelocity = 3, kGlyphs = 35, kVolumeController = 36 };
    // Colours page.
    enum : int { kSwatch = 3, kFirstColorItem = 4, kLastColorItem = 16, kTexture = 17, kTexturePreview = 18,
                 kBackground = 19, kBackgroundPreview = 20 };
    static constexpr int kTextures = 14;
    // Fonts page: the first of the twelve buttons.
    static constexpr int kFirstFontButton = 100, kFontButtons = 12;

    // One row of the score layout page: the edit, the engraver settings' word, how it shows
    // (0 plain, 1 spaces, 2 eighths of a space, 3 quarter pixels), the range OK holds it to.
    struct LayoutField {
        int control, word, unit, low, high;
    };
    static const LayoutField kLayoutFields[20];
    // A stored layout value from what the page shows, and back.
    static int LayoutStored(int unit, int shown);
    static int LayoutShown(int unit, int stored);

    explicit CPrefPage(int pageIndex);

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void OnOK() override;
    int UnreadableField() override;

    const int index;

protected:
    BOOL OnCmdMsg(UINT id, int code) override;
    void OnDrawItem(int id, DRAWITEMSTRUCT* dis) override;

private:
    UINT Template() const { return m_nTemplateId; }
    void FillGeneral();
    void StoreGeneral();
    void FillLayout();
    void StoreLayout();
    void FillLibraries();
    void StoreLibraries();
    void FillPlayback();
    void StorePlayback();
    void FillDynamics();
    void StoreDynamics();
    void FillColors();
    void StoreColors();
    void Browse();
    void ChooseFontOf(int button);
    void EditChosenColor();
    void ChooseBackground();
    // The combined output list with numbers into a combo; the entry of port `selected` chosen.
    void FillOutputs(int combo, int selected);
    // A field's text as a whole number; false when it is none (empty reads as 0).
    bool ReadNumber(int control, int* value) const;

    std::vector<int> outputPorts_;  // the port id of each entry of the page's output combo
};

// Runs the sheet on the live preferences; true when it ended with OK (the theme then taken from
// the record and the main frame redrawn).
bool RunPreferencesSheet();

// The names the libraries page lists for each of its six kinds, from the files of the user's
// library folder and the installed one whose type tag names a library kind (tests).
std::vector<std::vector<std::string>> ListLibraryFiles();
// The bitmap files of the program folder's "Themes" (tests).
std::vector<std::string> ListThemeFiles();
