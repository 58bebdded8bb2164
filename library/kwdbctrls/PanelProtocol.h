#pragma once
// The protocol between a form's control panel (TKwPanel), its action buttons
// (TKwDBButton) and the data-bound controls registered with the panel.
//
// The panel holds the form's edit state, PanelState: one of the main states psNone,
// psBrowse, psAppend, psEdit, plus the bits psCheckFailed (a control refused its value
// during a write) and psStopClick (the form's click handler asks the button to skip its
// work after the handler). The buttons set the main states and remove the bits.
//
// The buttons talk to the registered controls with WM_KWPANELCOMMAND, the command in
// WParam; a control answers pcCheckValue by adding psCheckFailed to the panel's state
// when its value is not acceptable. WM_KWNOTIFY (WParam: the panel) asks every action
// button of a form to enable or disable itself for the panel's new state.

#include "platform/forms/Messages.h"

enum TPanelStateValue : int {
    psNone = 0,
    psBrowse = 1,
    psAppend = 2,
    psEdit = 4,
    psCheckFailed = 8,
    psStopClick = 16,
};

enum TPanelCommand : int {
    pcWriteField = 1,
    pcClearForAppend = 2,
    pcDefaultForAppend = 3,
    pcLoadForEdit = 4,
    pcBackToBrowse = 5,
    pcCheckValue = 6,
};

constexpr UINT WM_KWPANELCOMMAND = WM_USER + 1000;
constexpr UINT WM_KWSHOWNOTHING = WM_USER + 1001;
constexpr UINT WM_KWNOTIFY = WM_USER + 1002;
