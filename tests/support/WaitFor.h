// Waiting in a test for what Qt delivers: events, queued calls, deferred deletes.
#pragma once

#include <QElapsedTimer>
#include <QTest>

// Runs the event loop until done() holds or timeoutMs passes; returns done(). Waiting for
// something that must not come uses a short timeoutMs.
template <typename Done>
bool WaitFor(Done done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return done();
        QTest::qWait(2);
    }
    return true;
}
