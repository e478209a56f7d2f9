#include "qdependent/Application.h"
#include "qdependent/RemoteLogSender.h"

int main(int argc, char** argv)
{
    try {
        Veridock::QDependent::Application application(argc, argv);
        if (application.Init() != 0)
            return 2;
        const int result = application.exec();
        Veridock::QDependent::EnableRemoteLog(false);
        return result;
    } catch (...) {
        return 1;
    }
}
