#pragma once
// Collects the characters of remote-control requests from one transport. "@" starts a
// frame and discards what was collected before; CR ends it; every other character is
// added.
//
// A request acts once: only the CR that ends a frame its "@" started hands over a request.
// The frame's text stays after that CR, so a further CR with nothing received since hands
// the same frame over again as a repeat, which the server answers again but never lets act
// again (a stray CR on a noisy line is no new request). Characters that arrive after a CR
// without a new "@" (line noise, or a request whose "@" was lost) are collected as a frame
// of their own, as are those before the first "@": such a frame never begins with "@", so
// it can name no command, and the previous request's text never joins it.
//
// The text is bounded: a frame that grows past kCapacity characters is dropped, and so is
// everything after it (CR included) up to the next "@", so a peer that never ends its
// frame cannot grow memory.
#include <QString>

class RequestCollector {
public:
    static constexpr int kCapacity = 1024;

    // What a character ended.
    enum class End {
        None,      // nothing: it was collected, or dropped
        Request,   // the CR after a frame started by "@": Text() holds the request
        Repeat,    // a CR with nothing received since the last CR: Text() is that frame again
        Unframed,  // a CR after characters no "@" started: Text() holds them
    };

    End Feed(QChar c);
    const QString& Text() const { return text_; }

private:
    QString text_;
    bool framed_ = false;    // text_ began with its "@"
    bool answered_ = false;  // a CR ended text_ and nothing came since
    bool dropping_ = false;
};
