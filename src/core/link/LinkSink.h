// Where the link reports what a received frame completed. The editor's view posts each message to
// itself (so it is handled after the current event, like a posted window message); the tests keep
// a list.
#pragma once

constexpr int WM_LINK_LIVE_RECEIVED = 0x46E;     // wParam: program number of the frame
constexpr int WM_LINK_PROGRAMS_RECEIVED = 0x46F; // wParam: 10
constexpr int WM_LINK_SW_CEILING = 0x470;
constexpr int WM_LINK_METERS = 0x471;
constexpr int WM_LINK_ID_FOUND_LAST = 0x472;    // to the search window only
constexpr int WM_LINK_EFFECT_RECEIVED = 0x477;  // wParam: program number
constexpr int WM_LINK_EFFECTS_RECEIVED = 0x478; // wParam: 20
constexpr int WM_LINK_TRANSFER_DONE = 0x47A;    // lParam: 0 = reading finished, 1 = writing finished

class CLinkSink {
public:
    virtual ~CLinkSink() = default;
    virtual void PostLinkMessage(int msg, int wParam, int lParam) = 0;
};
