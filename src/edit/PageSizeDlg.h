// The page size dialog (template 241): the paper's width and height (fields 4, 5) and margins
// (13-16 left, top, right, bottom), shown in inches or centimetres (radios 33, 34; the labels
// 23-29 name the unit), portrait or landscape (radios 11, 12), the score's tile flag (box 6) and
// the size the music is drawn at (slider 8: the document's score size, 5-135, shown 15 more as
// 20-150 % in field 10; a click on the scale ruler 7 sets it by the quarter of the interval hit).
// Every change goes to the document at once, so the score and the preview page (frame 3, paged
// with << 20 and >> 21) follow the controls; the caller takes the snapshot that Cancel swaps
// back. Box 22 chooses whether the score reflows when the page changes; button 32 takes the
// printer's paper. A width past 34 inches, a height past 44, a side below one unit or a margin
// below 0 or past half the paper is refused with a beep and the focus on the field.
#pragma once
#include <cstdint>

#include "framework/Types.h"
#include "platform/StdDlg.h"

class CZelDoc;

class CPageSizeDlg : public CStdDlg {
public:
    static constexpr UINT kTemplateId = 241;
    enum : int {
        kPreview = 3, kWidth = 4, kHeight = 5, kTile = 6, kRuler = 7, kSlider = 8, kPercent = 10,
        kPortrait = 11, kLandscape = 12, kLeft = 13, kTop = 14, kRight = 15, kBottom = 16,
        kSmall = 17, kMedium = 18, kStandard = 19, kPrevPage = 20, kNextPage = 21, kRelayout = 22,
        kFirstUnitLabel = 23, kLastUnitLabel = 29, kPrinterPaper = 32, kInches = 33, kCentimetres = 34,
    };
    // Paper limits in twentieths of a point; the stored score size's range and page step; the
    // offset between the stored and the shown percentage.
    static constexpr std::int32_t kMinSide = 1440, kMaxWidth = 48960, kMaxHeight = 63360;
    static constexpr int kMinStored = 5, kMaxStored = 135, kSliderPage = 5, kShownOffset = 15;
    // The ruler's ticks: every 20 from 0 to 140. The preview page fits the frame less this much.
    static constexpr int kTicks = 8, kTickStep = 20, kPreviewInset = 8;

    explicit CPageSizeDlg(CZelDoc& doc);
    bool RunModal() { return CStdDlg::RunModal(kTemplateId); }

    // The stored score size a click at x on the ruler gives, from the ticks' x positions: the
    // interval under x and the quarter of it before its tick; -1 outside the ruler.
    static int StoredSizeAt(int x, const int (&tickX)[kTicks]);

    void InitControls() override;
    void OnControl(int id) override;
    void OnControlTrack(int id) override;
    void DrawControl(int id) override;

    // The dialog's state: the preview page, the tile byte, the stored score size, the
    // orientation (0 portrait, 1 landscape), the paper (0, 0, width, height) and the margins
    // (left, top, right, bottom), in twentieths of a point; the values last applied; the ticks.
    int previewPage = 0;
    std::uint8_t tile = 0;
    int stored = 0;
    int orientation = 0;
    RECT paper{}, margins{};
    int appliedStored = -1;
    RECT appliedPaper{}, appliedMargins{};
    int tickX[kTicks] = {};
    // Where the preview last drew the page and at which percentage (for the tests).
    RECT previewRect{};
    int previewPercent = 0;
    // The field the last read refused (0 none).
    int refused = 0;

private:
    CZelDoc& doc;

    // Reads the fields; a bad one gets the focus with a beep and false. With `forOk`, the
    // smallest sides and negative margins are refused too.
    bool ReadFields(bool forOk);
    // Puts the state onto the document; `live` skips the reflow when nothing changed.
    bool Apply(bool live);
    void ShowFields();
    void ShowUnits();
    void ShowPercent(int value);
    void EnablePaging();
    void DrawRuler();
    void DrawPreview();
    void RedrawPreview();
    int PageCount() const;
};
