// Widget tests need one QApplication for the whole run, the compiled-in bundle and the meta types.
#include "qdependent/MetaTypes.h"
#include "resources/Resources.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    Veridock::Resources::Init();
    Veridock::QDependent::MetaTypes::RegisterAll();
    return RUN_ALL_TESTS();
}
