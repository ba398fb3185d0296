// The program links the zip writer and the desktop controls, whose containers
// each raise an index error of their own: the zip writer's is one of its engine
// errors (what the zip library's callers catch), the check list's a range error.
// Both headers in one file: two classes of one name would not compile here.
#include "controls/toolkit/checklist/CheckListModel.h"
#include "zipwriter/ObjectList.h"
#include "zipwriter/ZipEngineTypes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace mv {
namespace listerrors_test {

TEST(ListErrors, EachContainersIndexErrorIsCaughtAsItsOwnFamily) {
    TObjectList list;
    bool caught = false;
    try {
        list.Get(3);
    } catch (const EZipEngineError&) {
        caught = true;
    }
    EXPECT_TRUE(caught) << "the zip writer's list error escaped its engine's errors";

    TCheckListModel model;
    model.Add("alpha");
    caught = false;
    try {
        model.GetItemState(3);
    } catch (const std::out_of_range& e) {
        caught = true;
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    EXPECT_TRUE(caught) << "the check list's index error is not a range error";
}

} // namespace listerrors_test
} // namespace mv
