/*
 * Checks how file paths are edited, how folders are found and entered, how files are searched for,
 * and how the open, save and folder dialogs hand back their answers. The text tests work on plain
 * buffers, while the FileSpecTest ones use real files in a temporary folder that stands in as the
 * program folder. Those tests change the current directory and the platform globals, which belong
 * to the whole process, so the fixture puts both back. Dialogs are answered by a Script object
 * that must exist before the dialog runs; it also records what the dialogs were asked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/FileDialog.h"
#include "platform/FileNames.h"
#include "platform/PlatformGlobals.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is written and closed by the end of the statement and a
// search right after it sees the full size.
void touch(const fs::path& p, const std::string& bytes = "x") { std::ofstream(p, std::ios::binary) << bytes; }

// Keeps the current directory and the platform globals of the process as they were.
struct FileSpecTest : ::testing::Test {
    testsupport::TempDir dir;
    // Taken while the fixture is constructed, before SetUp or a test body can change the
    // directory.
    fs::path savedCwd = fs::current_path();
    void SetUp() override {
        ResetPlatformGlobals();
        // The path is stored without a trailing separator; the tests below add "/" themselves when
        // they build names under it.
        std::strcpy(g_platform.programFolder.path, dir.path().c_str());
    }
    void TearDown() override {
        // Runs before the member dir is destroyed, so the process no longer stands in the
        // temporary folder by then.
        fs::current_path(savedCwd);
        ResetPlatformGlobals();
    }
};

TEST(FileSpecText, SetExtension) {
    struct Case {
        const char* path;
        const char* ext;
        const char* want;
    } cases[] = {
        {"score.ZEL", "zel", "score.ZEL"},           // the same extension in other case stays
        {"score.mid", "zel", "score.mid.zel"},       // an imported format's name stays in the name
        {"score", ".zel", "score.zel"},
        {"score.abc", "zel", "score.zel"},           // any other extension of that length is replaced
        {"score.abc", ".zel", "score.zel"},
        {"Song.XML", "lib", "Song.XML.lib"},
        {"Song.Kar", "zel", "Song.Kar.zel"},
        {"score.ab", "zel", "score.ab.zel"},         // another length: appended
        {"dir.abc/score", "zel", "dir.abc/score.zel"},
        {"a.b.cde", "zel", "a.b.zel"},
        {"/s/Song-Flute", ".zel", "/s/Song-Flute.zel"},
        {"", "zel", ""},
        {"score", "", "score"},
        {"score", ".", "score"},
    };
    for (const Case& c : cases) {
        // SetExtension edits its argument in place, so each case works on a copy in a buffer of
        // the full path size.
        char path[FileSpec::kPathSize];
        std::strcpy(path, c.path);
        EXPECT_TRUE(FileSpec::SetExtension(path, c.ext));
        EXPECT_STREQ(path, c.want) << c.path << " + " << c.ext;
    }
    // A result that would not fit leaves the path as it was.
    char small[10] = "abcdefgh";
    // "abcdefgh.zel" needs 12 characters and a terminator, 13 bytes, but the buffer has 10.
    EXPECT_FALSE(FileSpec::SetExtension(small, "zel", sizeof small));
    EXPECT_STREQ(small, "abcdefgh");
    char exact[10] = "abcd";
    // "abcd.zel" takes 9 bytes with its terminator and fits into the 10.
    EXPECT_TRUE(FileSpec::SetExtension(exact, "zel", sizeof exact));
    EXPECT_STREQ(exact, "abcd.zel");
}

TEST(FileSpecText, AppendFolderAndCutAt) {
    FileSpec r;
    std::strcpy(r.path, "/opt/zel");
    EXPECT_TRUE(FileSpec::AppendFolder(r, "Themes"));
    EXPECT_STREQ(r.path, "/opt/zel/Themes/");
    EXPECT_TRUE(FileSpec::AppendFolder(r, "Dark"));  // no second separator
    EXPECT_STREQ(r.path, "/opt/zel/Themes/Dark/");
    FileSpec empty;
    EXPECT_TRUE(FileSpec::AppendFolder(empty, "Library"));
    EXPECT_STREQ(empty.path, "Library/");  // stays relative
    FileSpec full;
    // The path is three characters short of the array size. Adding "/b/" would fill the array and
    // leave no room for the terminator, so the call must fail and leave the length as it was.
    std::memset(full.path, 'a', sizeof full.path - 3);
    full.path[sizeof full.path - 3] = 0;
    EXPECT_FALSE(FileSpec::AppendFolder(full, "b"));
    EXPECT_EQ(std::strlen(full.path), sizeof full.path - 3);

    char text[64] = "Strings/Solo.zel.zel";
    // The cut falls at the first match, so both extensions go, not just the last one.
    FileSpec::CutAt(text, ".zel");
    EXPECT_STREQ(text, "Strings/Solo");
    FileSpec::CutAt(text, "none");
    EXPECT_STREQ(text, "Strings/Solo");
    // A match must start on a character, not on the trail byte of a double-byte one.
    char dbcs[16] = "\x81" "ab" "ab";
    // The bytes are 81 'a' 'b' 'a' 'b'. The first 'a' is the trail byte of the character begun by
    // 81, so the match at byte 1 does not count; the one at byte 3 does, and three bytes remain.
    FileSpec::CutAt(dbcs, "ab");
    EXPECT_STREQ(dbcs, "\x81" "ab");
}

TEST_F(FileSpecTest, FoldersUnderTheProgramFolder) {
    FileSpec copy;
    FileSpec::GetProgramFolder(copy);
    EXPECT_STREQ(copy.path, dir.path().c_str());

    EXPECT_TRUE(FileSpec::CreateFolder("Auto Save"));
    EXPECT_TRUE(fs::is_directory(dir.path() + "/Auto Save"));
    EXPECT_TRUE(FileSpec::CreateFolder("Auto Save"));  // already there

    FileSpec r;
    std::strcpy(r.name, "old");
    // With false a missing folder is not created and the call fails, yet the record is still
    // changed: its path goes back to the program folder and its name is emptied.
    EXPECT_FALSE(r.EnterFolder("Templates", false));
    EXPECT_STREQ(r.path, dir.path().c_str());  // reset to the program folder
    EXPECT_STREQ(r.name, "");
    EXPECT_FALSE(fs::exists(dir.path() + "/Templates"));
    // With true the folder is created, and entering it also makes it the current directory.
    EXPECT_TRUE(r.EnterFolder("Templates", true));
    EXPECT_EQ(fs::current_path(), fs::path(dir.path() + "/Templates"));
    EXPECT_TRUE(r.EnterFolder((dir.path() + "/Auto Save").c_str(), false));  // absolute
    EXPECT_EQ(fs::current_path(), fs::path(dir.path() + "/Auto Save"));

    EXPECT_TRUE(g_platform.programFolder.MakeCurrentFolder());
    EXPECT_EQ(fs::current_path(), fs::path(dir.path()));
    FileSpec none;
    // A record with an empty path names no folder to change to.
    EXPECT_FALSE(none.MakeCurrentFolder());

    touch(dir.path() + "/old.tmp");
    // Standing in the root shows that the name is resolved against the program folder and not
    // against the current directory.
    fs::current_path("/");
    EXPECT_TRUE(FileSpec::DeleteInProgramFolder("old.tmp"));
    EXPECT_FALSE(fs::exists(dir.path() + "/old.tmp"));
    EXPECT_FALSE(FileSpec::DeleteInProgramFolder("old.tmp"));
    EXPECT_FALSE(FileSpec::DeleteInProgramFolder("Templates"));  // folders are not deleted
}

TEST_F(FileSpecTest, ProgramFolderSetUp) {
    SetUpProgramFolder();
    EXPECT_STRNE(g_platform.programFolder.path, "");
    EXPECT_TRUE(fs::is_directory(g_platform.programFolder.path));
    fs::current_path(dir.path());
    SetUpProgramFolderFromCurrentDirectory();
    // Compared with what the system reports rather than with dir.path(), since the two can differ
    // in spelling when the temporary path contains a link.
    EXPECT_EQ(fs::path(g_platform.programFolder.path), fs::current_path());
}

TEST_F(FileSpecTest, FindFirstAndNext) {
    fs::create_directories(dir.path() + "/Library/Sub");
    touch(dir.path() + "/Library/b.lib", "12345");
    touch(dir.path() + "/Library/A.LIB");
    touch(dir.path() + "/Library/c.txt");
    touch(dir.path() + "/Library/noext");
    FileSpec lib;
    FileSpec::GetProgramFolder(lib);
    ASSERT_TRUE(FileSpec::AppendFolder(lib, "Library"));

    FileFindData d;
    // The pattern ignores case, so "*.lib" also finds A.LIB.
    HFIND h = FileSpec::FindFirst(lib, "*.lib", &d);
    ASSERT_GT(h, 0);
    std::vector<std::string> names{d.cFileName};
    while (FileSpec::FindNext(h, &d)) names.push_back(d.cFileName);
    EXPECT_EQ(names, (std::vector<std::string>{"A.LIB", "b.lib"}));
    // The FindNext that ended the loop left the record alone, so it still describes b.lib with its
    // 5 bytes.
    EXPECT_EQ(d.nFileSizeLow, 5u);
    EXPECT_TRUE(FileSpec::FindClose(h));
    // A closed handle is refused rather than searched on.
    EXPECT_FALSE(FileSpec::FindNext(h, &d));

    h = FileSpec::FindFirst(lib, "*.*", &d);
    ASSERT_GT(h, 0);
    // FindFirst already delivers the first entry, so counting starts at 1.
    int count = 1, folders = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
    while (FileSpec::FindNext(h, &d)) {
        ++count;
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ++folders;
    }
    FileSpec::FindClose(h);
    // "*.*" also matches names without a dot: A.LIB, b.lib, c.txt, noext and the folder Sub make
    // five, with no entries for "." and "..".
    EXPECT_EQ(count, 5);
    EXPECT_EQ(folders, 1);

    EXPECT_EQ(FileSpec::FindFirst(lib, "?.t*", &d) > 0, true);
    // Two kinds of failure are kept apart: a folder that exists but holds no match gives
    // kFindNothing, a folder that cannot be found gives 0.
    EXPECT_EQ(FileSpec::FindFirst(lib, "*.bmp", &d), kFindNothing);
    FileSpec missing;
    std::strcpy(missing.path, (dir.path() + "/nowhere").c_str());
    EXPECT_EQ(FileSpec::FindFirst(missing, "*.*", &d), 0);
}

TEST_F(FileSpecTest, DialogsFillTheRecord) {
    fw::filedialogtest::Script script;
    FileSpec r;
    std::strcpy(r.name, "Song.zel");
    // The path holds the full file name, not just the folder; the dialog's starting folder is
    // derived from it.
    std::strcpy(r.path, (dir.path() + "/Song.zel").c_str());

    script.Cancel();
    EXPECT_FALSE(FileSpec::AskSave(r, 0, 0, 0));
    EXPECT_STREQ(r.name, "Song.zel");

    const std::string chosen = dir.path() + "/Library/Strings.abc";
    script.Answer(chosen);
    // The scripted file does not exist on disk; the answer is taken as given and fills both name
    // and path.
    EXPECT_TRUE(FileSpec::AskOpen(r, 0, 0, 0));
    EXPECT_STREQ(r.name, "Strings.abc");
    EXPECT_STREQ(r.path, chosen.c_str());

    // Every dialog started in the record's folder; the save dialog proposed its name.
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_FALSE(script.asked()[0].open);
    EXPECT_EQ(script.asked()[0].fileName, "Song.zel");
    EXPECT_EQ(script.asked()[0].initialDir, dir.path());
    EXPECT_TRUE(script.asked()[1].open);
    EXPECT_TRUE(script.asked()[1].flags & OFN_FILEMUSTEXIST);

    // A path longer than the record holds is refused.
    script.Answer(dir.path() + "/" + std::string(300, 'x'));
    EXPECT_FALSE(FileSpec::AskOpen(r, 0, 0, 0));
    EXPECT_STREQ(r.name, "Strings.abc");
    // Nothing scripted: cancel, never a dialog.
    EXPECT_FALSE(FileSpec::AskOpen(r, 0, 0, 0));
}

TEST(FileDialogTest, HeadlessDialogCancelsAndNamesSplit) {
    CFileDialog dlg(true, nullptr, nullptr, OFN_FILEMUSTEXIST, "Scores (*.zel)|*.zel||");
    // No Script exists yet, so DoModal returns a cancel at once instead of waiting for a user.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    fw::filedialogtest::Script script;
    script.Answer("/a/b.c/Song.Flute.zel");
    CFileDialog save(false, "zel", "Song");
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), "/a/b.c/Song.Flute.zel");
    EXPECT_EQ(save.GetFileName(), "Song.Flute.zel");
    // Title and extension part at the last dot of the file name. The dot in the folder "b.c" plays
    // no role, and the earlier one in "Song.Flute" stays in the title.
    EXPECT_EQ(save.GetFileTitle(), "Song.Flute");
    EXPECT_EQ(save.GetFileExt(), "zel");
    script.Answer("/a/Untitled");  // a typed name without extension gets the default one
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(save.GetPathName(), "/a/Untitled.zel");
}

// The folder chooser refuses the file system's root and the system's program folder, however
// they are written; any other folder is chosen. A refused scripted answer ends as a cancel and
// keeps the folder it started at; the title is the caller's or "Choose folder".
TEST(FileDialogTest, TheFolderChooserRefusesTheRootAndTheProgramFolder) {
    const struct {
        const char* folder;
        bool selectable;
    } cases[] = {
        {"/", false},          {"//", false},          {"/usr", false},   {"/usr/", false},
        {"/USR", false},       {"/usr/../usr", false}, {"/./", false},    {"/usr/local", true},
        {"/home/me", true},    {"/usrx", true},        {"/opt", true},    {"", false},
    };
    // "/USR" shows that case is ignored, "/usr/../usr" that the path is normalized first, and
    // "/usrx" that whole folder names are compared and not prefixes. Folders below the program
    // folder, such as "/usr/local", remain selectable, while an empty name is not.
    for (const auto& c : cases) EXPECT_EQ(fw::FolderSelectable(c.folder), c.selectable) << c.folder;

    fw::filedialogtest::Script script;
    std::string folder = "/home/me";
    script.Answer("/usr");
    EXPECT_FALSE(fw::ChooseFolder(nullptr, folder));
    EXPECT_EQ(folder, "/home/me");
    script.Answer("/");
    EXPECT_FALSE(fw::ChooseFolder("Plug-ins", folder));
    EXPECT_EQ(folder, "/home/me");
    script.Answer("/usr/local/lib");
    EXPECT_TRUE(fw::ChooseFolder("Plug-ins", folder));
    EXPECT_EQ(folder, "/usr/local/lib");
    // Refused answers count as asked dialogs too.
    ASSERT_EQ(script.asked().size(), 3u);
    EXPECT_EQ(script.asked()[0].title, "Choose folder");
    EXPECT_EQ(script.asked()[1].title, "Plug-ins");
    EXPECT_TRUE(script.asked()[0].folder);
    EXPECT_EQ(script.asked()[0].initialDir, "/home/me");
}

}  // namespace
