// Quantise (35003) and humanise (35002): the playing start, length and velocity that each head
// of the selected notes carries beside its written note, and the tempo of the walked bars' tempo
// marks; the written notes stay.
#pragma once
#include <cstdint>
#include <vector>

#include "edit/SelectionTasks.h"
#include "edit/Transcriber.h"
#include "framework/Arith.h"

class CRawNote;
class CScore;

// Quantize's and Modify's walk over a run whose every record is a live, selected note without
// marks, of a voice the walk takes, while the walked track bar stands current as the walk made it
// on a page the walk listed whole: there each note's invalidation and rectangles add nothing to
// the redraw, and the walk over the voices takes each voice in turn, each note of it changed
// (`change`, which sets nothing current) and deselected in run order, then the voice's end. The
// same in one pass per voice, without asking each note; the voice state left as the walk leaves
// it. False, with nothing done, for any other run: the walk takes it. Where `nothingBeamed` is
// given, it is set, once the run is taken and before its first voice ends, to whether no note of
// it says it is beamed. (wholerun::ChangeEachNote, edit/WholeRunPass.h, is the same with a change
// its caller's compiler sees.)
bool ChangeWholeRunOfPlainNotes(CCruise& walk, void (*change)(CCruise& walk, CRawNote& note), bool* nothingBeamed = nullptr);
// The end of a voice of Quantize and Modify: the walked track bar recalculated. Of a run the walk
// took whole whose notes none says it is beamed (`readiesOnly`), the recalculation finds nothing to
// lay out or take away, and only the beaming is readied, as it readies it.
void RecalcAtVoiceEnd(CCruise& walk, bool readiesOnly);

// Ticks from head i's playing start to the next playing start of a note or rest of its voice in
// track t's bar b and the bars after it (heads starting within 15 ticks after it are passed
// over); -1 when there is none within the longest duration a head holds.
int FindNextNote(CScore* score, int track, int bar, CRawNote* note, int head);

class CQuantizeTask : public CSelectionTask {
public:
    enum : int { kCommand = 35003 };
    // The grid of the choices in ticks.
    static int GridOf(const EditGlobals::QuantizeChoices& c);
    // A start (length false) or a played length quantised to the grid by the choices.
    static int Quantize(int x, bool length, int grid, const EditGlobals::QuantizeChoices& c);
    // How far from a grid point (in ticks) a start or length is moved: the choices' window of the grid.
    static int WindowOf(int grid, const EditGlobals::QuantizeChoices& c);
    // The same with the window worked out already.
    static int Quantize(int x, bool length, int grid, int window, const EditGlobals::QuantizeChoices& c);
    // The quantising of one walk: the grid, its window, the swing's move of an odd grid point and
    // the strength's share of each move a start or length within the window can take worked out
    // once (a move's share is looked up where the moves reach no further than kShared ticks), as
    // Quantize works each out for every start and length.
    // A grid point's index (the point over the grid) below kQuick is a product and a shift, as
    // a division by the grid was the dearest step of a start's or length's quantising.
    class Quantizer {
    public:
        static constexpr int kShared = 4096;
        // Below this the product gives every quotient by a grid of up to kQuickGrid ticks exactly.
        static constexpr int kQuick = 1 << 20, kQuickGrid = 65535;
        // The quantising's numbers as a small value that borrows the quantiser's table of shares
        // (the quantiser outlives it): a walk keeps it at hand over all its notes.
        struct Rule {
            int grid, window, swingMove, strength, offset, reach;
            // 2^40 over the grid, rounded up (0 where the grid is beyond kQuickGrid or not above 0).
            std::uint64_t reciprocal;
            const int* shares;  // the share of each move from -reach to reach (reach below 0: none)
            int operator()(int x, bool length) const {
                // The nearest grid point r (towards zero from the half-way point) and its index.
                int r = x - 1 + grid / 2;
                int index;
                if (r >= 0 && r < kQuick && reciprocal) {
                    index = int((std::uint64_t(r) * reciprocal) >> 40);
                    r = index * grid;
                } else {
                    r -= r % grid;
                    index = r / grid;
                }
                if (length && r < grid) r = grid, index = 1;
                if (x > r + window || x < r - window) return x;
                if (index % 2 != 0) r = r + swingMove;
                const int move = r - x;
                return x + (reach >= 0 ? shares[move + reach] : MulDiv(move, strength, 100)) + offset;
            }
        };
        Quantizer(int grid, int window, const EditGlobals::QuantizeChoices& c);
        int operator()(int x, bool length) const { return GetRule()(x, length); }
        Rule GetRule() const { return Rule{grid_, window_, swingMove_, strength_, offset_, reach_, reciprocal_, shares_.data()}; }

    private:
        int grid_, window_, swingMove_, strength_, offset_, reach_;
        std::uint64_t reciprocal_ = 0;
        std::vector<int> shares_;
    };

    bool Prepare() override;
    bool Perform() override;
    // New starts and lengths and the bar's recalculation move no bar and change no page: a note
    // without marks on a page listed whole is passed over at once when its rectangles are listed
    // (see HeldWholePage).
    void DoTrackBar() override;
    void DoItem() override;
    void EndVoice() override;
    virtual bool RunDialog();
    // The new start and length of each head of a note.
    void QuantizeHeads(CRawNote& note);
    // The same by the quantising's rule and choices, read once for many notes.
    struct HeadRule {
        Quantizer::Rule quantize;
        int grid;
        bool starts, lengths, straight;  // what moves; straight: no swing
    };
    HeadRule GetHeadRule() const;
    // The walked track bar was taken whole and no note of it says it is beamed.
    bool readiesOnly = false;

    int grid = 120;
    int window = 0;
    Quantizer quantizer{120, 0, EditGlobals::QuantizeChoices{}};
};

class CHumanizeTask : public CSelectionTask {
public:
    enum : int { kCommand = 35002 };

    bool Prepare() override;
    void DoTrackBar() override;
    void DoItem() override;
    void EndVoice() override;
    virtual bool RunDialog();

    EditGlobals::HumanizeChoices ranges;
};
