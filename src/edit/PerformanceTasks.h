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
// lay out or take away, and would only ready the beaming for the bar: the bar is kept in
// `unreadyBeaming` in its place, and the beaming readied once, for the last such bar, when the
// walk ends with it (WalkTracksReadyingLast). Nothing between reads the beaming's readiness: all that
// uses it readies it first, as a later bar's recalculation does (which forgets the bar kept).
void RecalcAtVoiceEnd(CCruise& walk, bool readiesOnly, CTrkBar*& unreadyBeaming);
// The walk over the tracks of a task that keeps such a bar (Quantize, Modify, Flip Direction),
// the beaming readied for the bar kept last.
void WalkTracksReadyingLast(CCruise& walk, CTrkBar*& unreadyBeaming);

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
    // the strength's share of each move worked out once, as Quantize works each out for every
    // start and length.
    // From the half-way point before the first grid point on, what a start or length is moved by
    // depends only on its place within two grid steps (the nearest point, whether that point is
    // odd, and so whether it is within the window, swung and by how much the strength moves to
    // it): it is looked up in a table of the moves of each place, the place found by a product
    // and a shift (a division by the grid was the dearest step of a start's or length's
    // quantising). A start before that point, a length short of the first grid point (which it
    // reaches at least) and a grid beyond kTableGrid are worked out by the rule.
    class Quantizer {
    public:
        // Below kQuick the product gives every quotient by twice a grid of up to kTableGrid exactly.
        static constexpr int kQuick = 1 << 20, kTableGrid = 1024;
        // The quantising's numbers as a small value that borrows the quantiser's table of moves
        // (the quantiser outlives it): a walk keeps it at hand over all its notes.
        struct Rule {
            int grid, half, window, swingMove, strength, offset;
            // 2^40 over twice the grid, rounded up.
            std::uint64_t reciprocal;
            // The move of each place from the half-way point before an even grid point on, over
            // two grid steps (null where the grid has no table).
            const int* moves;
            int operator()(int x, bool length) const {
                // The place from the half-way point before the first grid point.
                const int from = x - 1 + half;
                if (moves && unsigned(from) < unsigned(kQuick) && !(length && from < grid))
                    return x + moves[from - int((std::uint64_t(from) * reciprocal) >> 40) * 2 * grid];
                return Worked(x, length);
            }
            // The rule worked out: the nearest grid point r (towards zero from the half-way point),
            // at least one step for a length; x itself outside the window; an odd point moved by
            // the swing; x moved by the strength's share of the way to it, and by the offset.
            int Worked(int x, bool length) const {
                int r = x - 1 + half;
                r -= r % grid;
                const int index = length && r < grid ? 1 : r / grid;
                if (length && r < grid) r = grid;
                if (x > r + window || x < r - window) return x;
                if (index % 2 != 0) r = r + swingMove;
                return x + MulDiv(r - x, strength, 100) + offset;
            }
        };
        Quantizer(int grid, int window, const EditGlobals::QuantizeChoices& c);
        int operator()(int x, bool length) const { return GetRule()(x, length); }
        Rule GetRule() const {
            return Rule{grid_, grid_ / 2, window_, swingMove_, strength_, offset_, reciprocal_, moves_.empty() ? nullptr : moves_.data()};
        }

    private:
        int grid_, window_, swingMove_, strength_, offset_;
        std::uint64_t reciprocal_ = 0;
        std::vector<int> moves_;
    };

    bool Prepare() override;
    bool Perform() override;
    // New starts and lengths and the bar's recalculation move no bar and change no page: a note
    // without marks on a page listed whole is passed over at once when its rectangles are listed
    // (see HeldWholePage).
    void DoTrackBar() override;
    void DoItem() override;
    void EndVoice() override;
    void WalkTracks() override;
    virtual bool RunDialog();
    // The new start and length of each head of a note.
    void QuantizeHeads(CRawNote& note);
    // The same by the quantising's rule and choices, read once for many notes.
    struct HeadRule {
        Quantizer::Rule quantize;
        int grid;
        bool starts, lengths, straight;  // what moves; straight: no swing
        // The heads' quantising by this rule, the one for its choices; the same with each head
        // deselected too.
        void (*each)(CRawNote& note, const HeadRule& rule);
        void (*eachDeselecting)(CRawNote& note, const HeadRule& rule);
    };
    HeadRule GetHeadRule() const;
    // The rule of the walk, read as it begins (the choices and the quantiser stay through it).
    HeadRule headRule{};
    // The walked track bar was taken whole and no note of it says it is beamed.
    bool readiesOnly = false;
    // The last bar whose beaming is yet to be readied (see RecalcAtVoiceEnd).
    CTrkBar* unreadyBeaming = nullptr;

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
