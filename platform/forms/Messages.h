#pragma once
// Numbered window messages between controls.
//
// A control that takes messages derives from TMessageHandler (beside its Qt base) and
// handles every number in one virtual WndProc. SendMessage runs the handler at once and
// returns its result; PostMessage queues the message for the target's thread and
// returns at once. A message posted to a target that is destroyed before delivery is
// dropped. PostMessage may be called from any thread.

#include <QObject>
#include <cstdint>

using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr UINT WM_USER = 1024;

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

class TMessageHandler {
public:
    // A handler whose object PostMessage learns on the first post that looks for it.
    TMessageHandler();
    // A handler that is the QObject `self` (the class's Qt base, already constructed):
    // found by PostMessage at once.
    explicit TMessageHandler(QObject *self);
    virtual ~TMessageHandler();
    TMessageHandler(const TMessageHandler &) = delete;
    TMessageHandler &operator=(const TMessageHandler &) = delete;

    // Handles a message; sets Message.Result for SendMessage's caller.
    virtual void WndProc(TMessage &Message) = 0;

private:
    friend class TMessageRegistry;
    const QObject *m_object = nullptr; // known once registered by object
};

// Runs the target's handler now (on the calling thread) and returns Message.Result.
// A target that handles no messages gives 0.
LRESULT SendMessage(QObject *target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

// Queues the message for the target; false when the target handles no messages or no
// longer exists.
bool PostMessage(QObject *target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
