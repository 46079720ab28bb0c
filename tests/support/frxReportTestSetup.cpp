// Linked into every report test program: registers all report classes before
// the first test, as the programs do at start-up (lower layers make the
// objects of higher ones by class name).
#include <gtest/gtest.h>

#include "report/frxRegistration.h"

namespace {

class TfrxReportClassesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { frxRegisterReportClasses(); }
};

[[maybe_unused]] ::testing::Environment *const registered =
    ::testing::AddGlobalTestEnvironment(new TfrxReportClassesEnvironment);

} // namespace
