// ktv-venued VENUE.json: the venue service (being built).
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::fprintf(stderr, "usage: ktv-venued VENUE.json\n");
    return 2;
}
