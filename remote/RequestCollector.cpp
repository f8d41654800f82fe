/*
 * Feeds characters in arrival order: each call updates text_ and its three flags from one
 * character and reports what that character ended.
 */
#include "remote/RequestCollector.h"

RequestCollector::End RequestCollector::Feed(QChar c) {
    if (c == u'@') {
        text_ = QString(c);
        framed_ = true;
        answered_ = false;
        dropping_ = false;
        return End::None;
    }
    if (dropping_) return End::None;
    if (c == u'\r') {
        // answered_ stays set, so every further bare CR reports Repeat.
        if (answered_) return End::Repeat;
        answered_ = true;
        return framed_ ? End::Request : End::Unframed;
    }
    if (answered_) {
        // The answered frame is over: what follows without an "@" is not part of it.
        text_.clear();
        framed_ = false;
        answered_ = false;
    }
    // Checked before appending, so text_ never exceeds kCapacity characters; dropping_ is cleared
    // only by an "@".
    if (text_.size() >= kCapacity) {
        text_.clear();
        framed_ = false;
        dropping_ = true;
        return End::None;
    }
    text_ += c;
    return End::None;
}
