// The install: `cmake --install` into a prefix, which is then moved, as a user copies an install
// elsewhere. The programs, their data, the desktop entries, the icons and the file types lie where
// the desktop looks for them and pass the desktop's own checks; the installed program, started
// from the moved prefix, finds its data there, opens the score named on its command line and
// registers itself in the user's data home once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/File.h"
#include "framework/SingleInstance.h"
#include "support/ProcessWait.h"
#include "support/TempHome.h"
#include "support/TestData.h"

#ifndef ZEL_TEST_CMAKE
#define ZEL_TEST_CMAKE "cmake"
#endif
#ifndef ZEL_TEST_CPACK
#define ZEL_TEST_CPACK "cpack"
#endif

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string WholeFile(const std::string& path) {
    std::string bytes;
    fw::ReadWholeFile(path, bytes);
    return bytes;
}

// A word for the shell, whatever it holds.
std::string Quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a command line in the shell; its exit status (-1 when it did not exit) and everything it
// printed.
int RunShell(const std::string& command, std::string* out) {
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) *out += buffer;
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The width and height a PNG file states in its header; 0 when it is not a PNG.
std::pair<int, int> PngSize(const std::string& path) {
    const std::string bytes = WholeFile(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    auto be32 = [&](std::size_t at) {
        return int((std::uint8_t(bytes[at]) << 24) | (std::uint8_t(bytes[at + 1]) << 16) |
                   (std::uint8_t(bytes[at + 2]) << 8) | std::uint8_t(bytes[at + 3]));
    };
    return {be32(16), be32(20)};
}

struct Stamp {
    ino_t inode = 0;
    long long nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
};
Stamp StampOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {st.st_ino, (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

class InstallTest : public ::testing::Test {
protected:
    // One install for the suite: into a staging prefix, then moved where no path of the build
    // names it (a name with a space and Chinese characters, as a user's home may have).
    static void SetUpTestSuite() {
        root_ = new testsupport::TempDir;
        const std::string staging = root_->path() + "/staging";
        const char* build = std::getenv("ZEL_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        installLog_ = new std::string;
        installStatus_ = RunShell(std::string(ZEL_TEST_CMAKE) + " --install " + Quoted(build) + " --prefix " + Quoted(staging),
                               installLog_);
        fs::rename(staging, Prefix());
    }
    static void TearDownTestSuite() {
        delete root_;
        delete installLog_;
        root_ = nullptr;
        installLog_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(installStatus_, 0) << *installLog_; }

    static std::string Prefix() { return root_->path() + "/我的 程序"; }
    static std::string Share() { return Prefix() + "/share"; }

    // Starts an installed program headless with its words, in the test's homes, its data found
    // from where it lies alone: the variables by which tests point a program at the build are
    // left out, and no system data folder holds an entry of it.
    pid_t StartInstalled(const std::string& program, const std::vector<std::string>& words) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool keep = true;
            for (const char* drop : {"ZEL_DATA_DIR=", "ZEL_BUILD_DIR=", "ZEL_FONT_DIR=", "XDG_DATA_DIRS=", "QT_QPA_PLATFORM="})
                if (entry.rfind(drop, 0) == 0) keep = false;
            if (keep) env.push_back(entry);
        }
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("XDG_DATA_DIRS=" + home.root() + "/no-system-data");
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), words.begin(), words.end());
        std::vector<char*> envp, args;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        return pid;
    }
    // Runs the installed program on the score until it serves, then ends it as a stop signal
    // does (its start-up, registration and command line included, then its shutdown).
    void RunInstalledOn(const std::string& score, const std::string& program = Prefix() + "/bin/zelmarin") {
        // Qt's own options go to Qt; the score is the one file named.
        const pid_t pid = StartInstalled(program, {"-platform", "offscreen", "-nologo", score});
        ASSERT_GT(pid, 0);
        int status = 0;
        const auto state = testsupport::WaitUntilAnswering(pid, fw::RuntimeFolder() + "/zelmarin.sock", &status);
        ASSERT_EQ(state, testsupport::ChildState::Answering) << "the installed program ended, status " << status;
        ::kill(pid, SIGTERM);
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    testsupport::TempHome home;
    static testsupport::TempDir* root_;
    static std::string* installLog_;
    static int installStatus_;
};

testsupport::TempDir* InstallTest::root_ = nullptr;
std::string* InstallTest::installLog_ = nullptr;
int InstallTest::installStatus_ = -1;

TEST_F(InstallTest, TheProgramsDataEntriesIconsAndFileTypesLieWhereTheDesktopLooks) {
    for (const char* program : {"bin/zelmarin", "bin/zel2tqx"})
        EXPECT_EQ(::access((Prefix() + "/" + program).c_str(), X_OK), 0) << program;
    // The data folder is the source tree's resources/ whole, with the music font.
    const fs::path resources = fs::path(testsupport::TestSourceDir()).parent_path() / "resources";
    int compared = 0;
    for (const auto& e : fs::recursive_directory_iterator(resources)) {
        if (!e.is_regular_file()) continue;
        const std::string place = fs::relative(e.path(), resources).string();
        EXPECT_EQ(WholeFile(Share() + "/zelmarin/" + place), WholeFile(e.path().string())) << place;
        ++compared;
    }
    EXPECT_GT(compared, 100);
    EXPECT_TRUE(fs::exists(Share() + "/zelmarin/MASTER.INS"));
    EXPECT_GT(fs::file_size(Share() + "/zelmarin/fonts/Bravura.otf"), 100000u);
    EXPECT_TRUE(fs::exists(Share() + "/zelmarin/fonts/Bravura-LICENSE.txt"));
    for (const char* entry : {"zelmarin.desktop", "zel2tqx.desktop"})
        EXPECT_EQ(WholeFile(Share() + "/applications/" + entry), WholeFile(resources.string() + "/desktop/" + entry)) << entry;
    EXPECT_EQ(WholeFile(Share() + "/mime/packages/zelmarin.xml"), WholeFile(resources.string() + "/desktop/zelmarin.xml"));
    // Each icon drawn once, and at every size made from the drawing.
    for (const char* icon : {"apps/zelmarin", "apps/zel2tqx", "mimetypes/application-x-zelmarin-score"}) {
        const std::string name = fs::path(icon).filename().string();
        EXPECT_EQ(WholeFile(Share() + "/icons/hicolor/scalable/" + icon + ".svg"),
                  WholeFile(resources.string() + "/desktop/icons/" + name + ".svg"));
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            const std::string png =
                Share() + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/" + icon + ".png";
            EXPECT_EQ(PngSize(png), std::make_pair(size, size)) << png;
        }
    }
}

TEST_F(InstallTest, TheEntriesPassTheDesktopsCheckAndTheFileTypesAreKnownByTheirBytes) {
    for (const char* entry : {"zelmarin.desktop", "zel2tqx.desktop"}) {
        std::string out;
        EXPECT_EQ(RunShell("desktop-file-validate " + Quoted(Share() + "/applications/" + entry), &out), 0) << out;
        EXPECT_EQ(out.find("error:"), std::string::npos) << out;
        EXPECT_EQ(out.find("warning:"), std::string::npos) << out;
    }
    std::string out;
    EXPECT_EQ(RunShell("xmllint --noout " + Quoted(Share() + "/mime/packages/zelmarin.xml"), &out), 0) << out;
    EXPECT_EQ(out, "");

    // A file-type database of the package, as update-mime-database makes it in a data home, and
    // files of every kind, named and unnamed, as the desktop then sees them.
    const std::string data = home.root() + "/types";
    fs::create_directories(data + "/mime/packages");
    fs::copy_file(Share() + "/mime/packages/zelmarin.xml", data + "/mime/packages/zelmarin.xml");
    out.clear();
    ASSERT_EQ(RunShell("env XDG_DATA_HOME=" + Quoted(data) + " update-mime-database " + Quoted(data + "/mime"), &out), 0) << out;
    EXPECT_EQ(out, "") << "the package is read without a complaint";
    const std::string files = home.root() + "/files";
    fs::create_directories(files);
    struct Case {
        const char* name;
        std::string bytes;
        const char* type;
    } cases[] = {
        {"song.zel", std::string("ZLSC\0\0\0\x10", 8), "application/x-zelmarin-score"},
        {"song-without-ending", std::string("ZLSC\0\0\0\x10", 8), "application/x-zelmarin-score"},
        {"legacy.bin", "ZLP1\0\0\0\x08", "application/x-zelmarin-score"},
        {"older.dat", "ZLP0\0\0\0\x08", "application/x-zelmarin-score"},
        {"rack.vrk", "<VST Rack>\r\n\t<Instruments Count=\"0\">\r\n", "application/x-zelmarin-rack"},
        {"spacing.lib", std::string("ZATL\0\x10", 6), "application/x-zelmarin-spacing-library"},
        {"chords.lib", std::string("ZCSL\0\x10", 6), "application/x-zelmarin-chord-library"},
        {"drums.lib", std::string("ZDML\0\x10", 6), "application/x-zelmarin-drum-library"},
        {"marks.lib", std::string("ZELL\0\x10", 6), "application/x-zelmarin-expression-library"},
        {"fonts.lib", std::string("FMAP\0\x10", 6), "application/x-zelmarin-font-library"},
        {"frames.lib", std::string("ZLGU\0\x10", 6), "application/x-zelmarin-guitar-library"},
        {"instruments.lib", std::string("ZLIL\0\x10", 6), "application/x-zelmarin-instrument-library"},
        {"SYNTH.INS", "; My synthesizer\r\n\r\n.Patch Names\r\n\r\n[Bank 0]\r\n0=Piano\r\n",
         "application/x-zelmarin-instrument-definitions"},
        {"drums.ins", "\r\n.Instrument Definitions\r\n\r\n[Drums]\r\n", "application/x-zelmarin-instrument-definitions"},
    };
    for (const Case& c : cases) {
        std::ofstream(files + "/" + c.name, std::ios::binary) << c.bytes;
        std::string type;
        RunShell("env XDG_DATA_HOME=" + Quoted(data) + " gio info -a standard::content-type " + Quoted(files + "/" + c.name),
              &type);
        EXPECT_NE(type.find(std::string("standard::content-type: ") + c.type + "\n"), std::string::npos)
            << c.name << ": " << type;
    }
}

TEST_F(InstallTest, TheMovedInstallOpensTheScoreOnItsCommandLineAndRegistersItselfOnce) {
    // What the program registers comes from its own install: a line marks the installed entry.
    const std::string installedEntry = Share() + "/zelmarin/desktop/zelmarin.desktop";
    const std::string original = WholeFile(installedEntry);
    ASSERT_FALSE(original.empty());
    fw::WriteFileAtomic(installedEntry, original + "# the install under test\n");
    const std::string score = home.root() + "/scores/song.zel";
    fs::create_directories(home.root() + "/scores");
    fs::copy_file(testsupport::TestDataPath("edit/mixed.zel"), score);

    RunInstalledOn(score);
    fw::WriteFileAtomic(installedEntry, original);
    // Opened: the shutdown kept it as the newest recent file.
    EXPECT_NE(WholeFile(home.config() + "/Harrowick/Zelmarin/4.0/Recent File List/values.reg").find(score), std::string::npos);
    // Registered in the data home, naming the moved program, quoted for its space.
    const std::string entry = WholeFile(home.data() + "/applications/zelmarin.desktop");
    EXPECT_NE(entry.find("\nExec=\"" + Prefix() + "/bin/zelmarin\" %F\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\n# the install under test\n"), std::string::npos) << "not from the moved install's data";
    std::string out;
    EXPECT_EQ(RunShell("desktop-file-validate " + Quoted(home.data() + "/applications/zelmarin.desktop"), &out), 0) << out;
    EXPECT_EQ(WholeFile(home.data() + "/mime/packages/zelmarin.xml"), WholeFile(Share() + "/mime/packages/zelmarin.xml"));
    // The desktop's databases were refreshed: scores go to this entry, and the types are known.
    EXPECT_NE(WholeFile(home.data() + "/applications/mimeinfo.cache").find("application/x-zelmarin-score=zelmarin.desktop;"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(home.data() + "/mime/mime.cache"));

    // The next start leaves every file of the registration alone.
    const std::vector<std::string> places = {
        "applications/zelmarin.desktop", "mime/packages/zelmarin.xml", "icons/hicolor/scalable/apps/zelmarin.svg",
        "icons/hicolor/scalable/mimetypes/application-x-zelmarin-score.svg", "applications/mimeinfo.cache",
        "mime/mime.cache"};
    std::vector<Stamp> before;
    for (const std::string& place : places) before.push_back(StampOf(home.data() + "/" + place));
    fw::WriteFileAtomic(installedEntry, original + "# the install under test\n");
    RunInstalledOn(score);
    fw::WriteFileAtomic(installedEntry, original);
    for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(StampOf(home.data() + "/" + places[i]), before[i]) << places[i];
}

// Every file below a folder, by its place there.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> places;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) places.push_back(fs::relative(e.path(), folder).string());
    std::sort(places.begin(), places.end());
    return places;
}

// The shared libraries a program names (readelf's NEEDED entries).
std::vector<std::string> NeededLibraries(const std::string& program) {
    std::string out;
    RunShell("readelf -d " + Quoted(program), &out);
    std::vector<std::string> names;
    const std::string mark = "Shared library: [";
    for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at)) {
        at += mark.size();
        names.push_back(out.substr(at, out.find(']', at) - at));
    }
    return names;
}

TEST_F(InstallTest, TheDebianPackageHoldsTheInstallUnderUsrAndDependsOnThePackagesOfItsLibraries) {
    const char* build = std::getenv("ZEL_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    const std::string out = home.root() + "/package";
    std::string log;
    ASSERT_EQ(RunShell(std::string(ZEL_TEST_CPACK) + " -G DEB --config " + Quoted(std::string(build) + "/CPackConfig.cmake") +
                        " -B " + Quoted(out),
                    &log),
              0)
        << log;
    std::string deb;
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".deb") deb = e.path().string();
    ASSERT_FALSE(deb.empty()) << log;

    // Unpacked, the package is the install with /usr as its prefix; the programs are stripped.
    const std::string unpacked = home.root() + "/unpacked";
    ASSERT_EQ(RunShell("dpkg-deb -x " + Quoted(deb) + " " + Quoted(unpacked), &log), 0) << log;
    const std::vector<std::string> places = FilesBelow(unpacked + "/usr");
    EXPECT_EQ(places, FilesBelow(Prefix()));
    for (const std::string& place : places) {
        if (place.rfind("bin/", 0) == 0)
            EXPECT_EQ(::access((unpacked + "/usr/" + place).c_str(), X_OK), 0) << place;
        else
            EXPECT_EQ(WholeFile(unpacked + "/usr/" + place), WholeFile(Prefix() + "/" + place)) << place;
    }

    std::string fields;
    ASSERT_EQ(RunShell("dpkg-deb -f " + Quoted(deb) + " Package Section Depends", &fields), 0) << fields;
    EXPECT_NE(fields.find("Package: zelmarin\n"), std::string::npos) << fields;
    EXPECT_NE(fields.find("Section: sound\n"), std::string::npos) << fields;
    // The dependencies, each a list of alternatives without their versions.
    std::vector<std::vector<std::string>> depends;
    {
        const std::size_t at = fields.find("Depends: ");
        ASSERT_NE(at, std::string::npos) << fields;
        std::string list = fields.substr(at + 9, fields.find('\n', at) - at - 9) + ",";
        std::vector<std::string> group;
        std::string word;
        bool inVersion = false;
        for (char c : list) {
            if (c == '(') inVersion = true;
            if (c == ')') inVersion = false;
            if (inVersion || c == ')') continue;
            if (c == ' ' || c == '|' || c == ',') {
                if (!word.empty()) group.push_back(word);
                word.clear();
                if (c == ',') {
                    depends.push_back(group);
                    group.clear();
                }
                continue;
            }
            word += c;
        }
    }
    auto depended = [&](const std::string& package) {
        for (const auto& group : depends)
            if (std::find(group.begin(), group.end(), package) != group.end()) return true;
        return false;
    };
    // Each library the programs name comes from a package the package depends on (Debian 12's
    // package of each library).
    const std::map<std::string, std::string> packageOf = {
        {"libQt6Core.so.6", "libqt6core6"},
        {"libQt6Gui.so.6", "libqt6gui6"},
        {"libQt6Widgets.so.6", "libqt6widgets6"},
        {"libQt6PrintSupport.so.6", "libqt6printsupport6"},
        {"libQt6Svg.so.6", "libqt6svg6"},
        {"librtmidi.so.6", "librtmidi6"},
        {"libfluidsynth.so.3", "libfluidsynth3"},
        {"liblilv-0.so.0", "liblilv-0-0"},
        {"libsuil-0.so.0", "libsuil-0-0"},
        {"libX11.so.6", "libx11-6"},
        {"libpugixml.so.1", "libpugixml1v5"},
        {"libjack.so.0", "libjack-jackd2-0"},
        {"libasound.so.2", "libasound2"},
        {"libz.so.1", "zlib1g"},
        {"libstdc++.so.6", "libstdc++6"},
        {"libgcc_s.so.1", "libgcc-s1"},
        {"libm.so.6", "libc6"},
        {"libc.so.6", "libc6"},
        {"ld-linux-x86-64.so.2", "libc6"},
    };
    for (const char* program : {"zelmarin", "zel2tqx"}) {
        const std::vector<std::string> libraries = NeededLibraries(Prefix() + "/bin/" + program);
        EXPECT_GT(libraries.size(), 5u) << program;
        for (const std::string& library : libraries) {
            const auto known = packageOf.find(library);
#if defined(__SANITIZE_ADDRESS__)
            // A sanitizer build is never packaged for users: its programs also need the
            // sanitizers' runtimes and the libraries its unpruned link keeps.
            if (known == packageOf.end()) continue;
#endif
            if (known == packageOf.end()) {
                ADD_FAILURE() << program << " needs " << library << ", of a package the package does not name";
                continue;
            }
            EXPECT_TRUE(depended(known->second)) << program << " needs " << library << " of " << known->second;
        }
    }
    // Besides the libraries, what the programs use at run time: the platform plugins, the
    // standard dialogs' translation and the text faces the tests pin.
    for (const char* package : {"qt6-qpa-plugins", "qt6-translations-l10n", "fonts-dejavu-core", "fonts-wqy-microhei"})
        EXPECT_TRUE(depended(package)) << package;
    // Every dependency is a package of this system (the set-up installs them all).
    for (const auto& group : depends) {
        bool installed = false;
        for (const std::string& package : group) {
            std::string status;
            RunShell("dpkg-query -W -f='${Status}' " + Quoted(package), &status);
            installed = installed || status == "install ok installed";
        }
        EXPECT_TRUE(installed) << testing::PrintToString(group);
    }

    // The package's program, from where it was unpacked, finds its data there and opens a score.
    const std::string score = home.root() + "/song.zel";
    fs::copy_file(testsupport::TestDataPath("edit/mixed.zel"), score);
    RunInstalledOn(score, unpacked + "/usr/bin/zelmarin");
    EXPECT_NE(WholeFile(home.config() + "/Harrowick/Zelmarin/4.0/Recent File List/values.reg").find(score), std::string::npos);
    EXPECT_NE(WholeFile(home.data() + "/applications/zelmarin.desktop").find("\nExec=" + unpacked + "/usr/bin/zelmarin %F\n"),
              std::string::npos);
}


}  // namespace
