// Named mutexes as Windows keeps them: the second creator of a name learns that it exists, the
// name is gone once no process holds a handle, and a process that dies lets go of its handles.
#include "TestMachine.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Veridock::Test::TestMachine;

// The handle and GetLastError right after the call.
std::pair<HANDLE, DWORD> Create(const wchar_t* name)
{
    SetLastError(12345);
    HANDLE handle = CreateMutexW(nullptr, FALSE, name);
    return {handle, GetLastError()};
}

TEST(NamedMutex, SecondCreatorSeesTheNameUntilTheLastHandleCloses)
{
    TestMachine machine;
    const auto [first, firstError] = Create(L"Global\\Veridock.Test");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(firstError, static_cast<DWORD>(ERROR_SUCCESS));
    const auto [second, secondError] = Create(L"Global\\Veridock.Test");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(secondError, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Other namespaces and other cases are other names.
    for (const wchar_t* other : {L"Local\\Veridock.Test", L"Global\\veridock.test"}) {
        const auto [handle, error] = Create(other);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
        CloseHandle(handle);
    }
    // A bare name is the session's, as Local\ is.
    {
        const auto [local, localError] = Create(L"Local\\Veridock.Bare");
        const auto [bare, bareError] = Create(L"Veridock.Bare");
        EXPECT_EQ(bareError, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        CloseHandle(bare);
        CloseHandle(local);
    }
    CloseHandle(first);
    const auto [third, thirdError] = Create(L"Global\\Veridock.Test");
    EXPECT_EQ(thirdError, static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the second handle still holds the name";
    CloseHandle(third);
    CloseHandle(second);
    const auto [fresh, freshError] = Create(L"Global\\Veridock.Test");
    EXPECT_EQ(freshError, static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(fresh);

    const auto [bad, badError] = Create(L"Global\\a\\b");
    EXPECT_EQ(bad, nullptr);
    EXPECT_EQ(badError, static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST(NamedMutex, AnotherProcessHoldsTheNameUntilItDiesEvenByACrash)
{
    TestMachine machine;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HANDLE handle = CreateMutexW(nullptr, FALSE, L"Global\\Veridock.Crash");
        const char answer = handle && GetLastError() == ERROR_SUCCESS ? '1' : '0';
        (void)!write(ready[1], &answer, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    EXPECT_EQ(answer, '1');
    const auto [held, heldError] = Create(L"Global\\Veridock.Crash");
    EXPECT_EQ(heldError, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(held);

    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const auto [after, afterError] = Create(L"Global\\Veridock.Crash");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(afterError, static_cast<DWORD>(ERROR_SUCCESS)) << "a killed process still holds the name";
    CloseHandle(after);
}

} // namespace
