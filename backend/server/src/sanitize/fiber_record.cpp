// The sanitized build switches coroutine stacks through Boost.Context's
// ucontext fibers, the only form that tells AddressSanitizer about each
// switch. Debian's libboost_context is built for the other form and lacks the
// per-thread record of the running fiber that this form needs, so the
// sanitized build keeps that record itself. Only GX_SANITIZE builds use this.

#include <boost/context/fiber_ucontext.hpp>

namespace boost::context::detail {

namespace {
thread_local fiber_activation_record *runningFiber = nullptr;
thread_local std::size_t recordUsers = 0;
} // namespace

fiber_activation_record_initializer::fiber_activation_record_initializer() noexcept
{
    if (recordUsers++ == 0) {
        runningFiber = new fiber_activation_record();
    }
}

fiber_activation_record_initializer::~fiber_activation_record_initializer()
{
    if (--recordUsers == 0) {
        delete runningFiber;
        runningFiber = nullptr;
    }
}

fiber_activation_record *&fiber_activation_record::current() noexcept
{
    // Made the first time a thread asks, so each thread has its main record.
    thread_local static fiber_activation_record_initializer initializer;
    return runningFiber;
}

} // namespace boost::context::detail
