// Our JACK MIDI ports go only while their client is inactive. JACK's client library walks a
// client's port list on its notification thread, without a lock, whenever a graph change anywhere
// on the server has the active clients work out their latencies (another client opening or
// closing is enough); a port unregistered meanwhile is freed memory the walk goes on through. The
// test program's own entries of the calls that start and stop a client and register a port note
// each call and hand on to JACK's; when a client stops being active, every port it registered
// must still be there.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/Globals.h"
#include "framework/Midi.h"
#include "support/JackServer.h"

namespace jackorder {

// What the calls did: the clients active now, the ports each client registered (full names),
// and every port found gone while its client was still active.
struct Record {
    std::recursive_mutex mutex;
    std::map<jack_client_t*, bool> active;
    std::map<jack_client_t*, std::vector<std::string>> ports;
    int registered = 0;
    std::vector<std::string> goneWhileActive;
};

Record& Calls() {
    static Record* record = new Record;  // outlives every static that closes a client
    return *record;
}

// JACK's own entry of that name.
template <typename Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// The client stops being active: notes its ports that are gone already.
void Stopping(jack_client_t* client) {
    Record& r = Calls();
    std::lock_guard<std::recursive_mutex> lock(r.mutex);
    if (r.active.count(client))
        for (const std::string& name : r.ports[client])
            if (!jack_port_by_name(client, name.c_str())) r.goneWhileActive.push_back(name);
    r.active.erase(client);
    r.ports.erase(client);
}

}  // namespace jackorder

extern "C" int jack_activate(jack_client_t* client) {
    static const auto next = jackorder::Next<int (*)(jack_client_t*)>("jack_activate");
    const int result = next(client);
    std::lock_guard<std::recursive_mutex> lock(jackorder::Calls().mutex);
    if (result == 0) jackorder::Calls().active[client] = true;
    return result;
}

extern "C" int jack_deactivate(jack_client_t* client) {
    static const auto next = jackorder::Next<int (*)(jack_client_t*)>("jack_deactivate");
    jackorder::Stopping(client);
    return next(client);
}

extern "C" int jack_client_close(jack_client_t* client) {
    static const auto next = jackorder::Next<int (*)(jack_client_t*)>("jack_client_close");
    jackorder::Stopping(client);
    return next(client);
}

extern "C" jack_port_t* jack_port_register(jack_client_t* client, const char* name, const char* type, unsigned long flags, unsigned long size) {
    static const auto next = jackorder::Next<jack_port_t* (*)(jack_client_t*, const char*, const char*, unsigned long, unsigned long)>("jack_port_register");
    jack_port_t* port = next(client, name, type, flags, size);
    if (port) {
        std::lock_guard<std::recursive_mutex> lock(jackorder::Calls().mutex);
        ++jackorder::Calls().registered;
        jackorder::Calls().ports[client].push_back(jack_port_name(port));
    }
    return port;
}

namespace {

using fw::midi::Kind;
using fw::midi::PortId;

// Our virtual input, an output connected to it and an input connected to that output: each
// port opens and closes, and none is unregistered while its client is active.
TEST(JackClientOrder, OurPortsGoOnlyWhileTheirClientIsInactive) {
    const fw::midi::Config saved = fw::midi::CurrentConfig();
    fw::ResetAllGlobals();
    testsupport::JackServer server;
    server.closeClients = [saved] { fw::midi::Configure(saved); };
    ASSERT_TRUE(server.WaitUntilUp()) << "jackd (package jackd2) did not start its dummy server";
    fw::midi::Config c = saved;
    c.jack = true;
    fw::midi::Configure(c);
    {
        std::lock_guard<std::recursive_mutex> lock(jackorder::Calls().mutex);
        jackorder::Calls().registered = 0;
        jackorder::Calls().goneWhileActive.clear();
    }
    const PortId virtualIn = fw::midi::OpenVirtualInput(fw::midi::Backend::Jack, "order-in");
    ASSERT_NE(virtualIn, 0u);
    const PortId out = fw::midi::OpenOutput(c.clientName + ":order-in");
    ASSERT_NE(out, 0u);
    // The output's port, listed among the inputs: the one port of ours that is a JACK output.
    std::string outName;
    for (const fw::midi::PortInfo& p : fw::midi::ListPorts())
        if (p.kind == Kind::Input && p.backend == fw::midi::Backend::Jack) outName = p.name;
    ASSERT_FALSE(outName.empty()) << "our output's port is not among the listed inputs";
    const PortId in = fw::midi::OpenInput(outName);
    ASSERT_NE(in, 0u);
    for (const PortId id : {in, out, virtualIn}) fw::midi::Close(id);
    fw::midi::Configure(saved);
    std::lock_guard<std::recursive_mutex> lock(jackorder::Calls().mutex);
    EXPECT_EQ(jackorder::Calls().registered, 3) << "the three ports were not seen registered";
    EXPECT_TRUE(jackorder::Calls().goneWhileActive.empty()) << ::testing::PrintToString(jackorder::Calls().goneWhileActive);
}

}  // namespace
