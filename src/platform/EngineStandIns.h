// Least forms of what the program asks of the rack of software instruments, which later work
// writes: the plug-in table of instrument slots, each carrying the engine slot number of an
// instrument the engine host (audio/EngineHost.h) has loaded.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The engine's handle of one loaded instrument: its engine slot number.
using EngineHandle = std::uint32_t;

// One instrument slot of the engine's rack: the port id (2000 and up) the program sends to, the
// mute flag (set on the user-interface thread, read by the clock's), the engine's handle, and
// the instrument's name and slot number.
class PlugInSlot {
public:
    PlugInSlot(int portId, std::string name, int number, EngineHandle handle)
        : portId_(portId), number_(number), handle_(handle), name_(std::move(name)) {}
    int GetPortId() const { return portId_; }
    bool IsMuted() const { return muted_; }
    void SetMuted(bool muted) { muted_ = muted; }
    EngineHandle GetEngineHandle() const { return handle_; }
    const std::string& GetName() const { return name_; }
    // The name, a colon and a space, and the slot number ("Strings: 2").
    void GetDisplayName(char* text, std::size_t size) const;

private:
    int portId_;
    int number_;
    EngineHandle handle_;
    std::string name_;
    std::atomic<bool> muted_{false};
};

// The rack: its instrument slots in rack order. Slots are put in and taken out on the
// user-interface thread while no playback runs.
class PlugInTable {
public:
    static int GetCount();
    // Slot i, null outside the table.
    static PlugInSlot* GetSlot(int index);
    // The index of the slot with that port id, -1 when none.
    static int IndexOfPort(int portId);
    // An instrument the engine has loaded joins the rack.
    static void AddSlot(std::unique_ptr<PlugInSlot> slot);
    // Closes every instrument: the rack is empty.
    static void CloseAll();
};
