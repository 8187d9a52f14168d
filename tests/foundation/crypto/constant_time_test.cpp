#include "foundation/crypto/constant_time.h"

#include <gtest/gtest.h>
#include <QByteArray>

#include <csignal>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace navira::crypto {
namespace {

// A page that is unreadable until something touches it: the first read faults, the handler
// opens the page and notes the touch, and the read goes on. Shows whether a comparison read
// that far, without timing anything.
class TripwirePage
{
public:
    TripwirePage()
    {
        s_size = std::size_t(::sysconf(_SC_PAGESIZE));
        s_base = static_cast<char *>(::mmap(
            nullptr, 2 * s_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        std::memset(s_base, 'k', 2 * s_size);
        s_touched = 0;
        struct sigaction action = {};
        action.sa_sigaction = &TripwirePage::onFault;
        action.sa_flags = SA_SIGINFO;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(SIGSEGV, &action, &m_previous);
        ::mprotect(s_base + s_size, s_size, PROT_NONE);
    }
    ~TripwirePage()
    {
        ::sigaction(SIGSEGV, &m_previous, nullptr);
        ::munmap(s_base, 2 * s_size);
    }

    // `before` bytes at the end of the open page, then `after` in the guarded one.
    QByteArrayView straddling(qsizetype before, qsizetype after) const
    {
        return QByteArrayView(s_base + s_size - before, before + after);
    }
    bool touched() const { return s_touched != 0; }

private:
    static void onFault(int, siginfo_t *info, void *)
    {
        char *address = static_cast<char *>(info->si_addr);
        if (address < s_base + s_size || address >= s_base + 2 * s_size)
            std::abort();
        s_touched = 1;
        ::mprotect(s_base + s_size, s_size, PROT_READ);
    }

    static inline char *s_base = nullptr;
    static inline std::size_t s_size = 0;
    static inline volatile std::sig_atomic_t s_touched = 0;
    struct sigaction m_previous = {};
};

TEST(ConstantTimeTest, ALengthDifferenceIsAnsweredOnlyAfterTheWholeLongerInput)
{
    TripwirePage page;
    const QByteArray shorter(16, 'k');
    const QByteArrayView longer = page.straddling(16, 48);

    EXPECT_FALSE(constantTimeEquals(shorter, longer));
    EXPECT_TRUE(page.touched()) << "the answer came before the longer input was read";
}

}  // namespace
}  // namespace navira::crypto
