/*
 * Checks the show-after-update marker. Marking writes "1" to the marker file under the data root,
 * and taking it reports true once and false afterwards, so each mark is consumed by one take.
 */
#include "update/show_after_update.h"

#include <gtest/gtest.h>

#include "update/update_page_fixture.h"

namespace kivo::update {
namespace {

class ShowAfterUpdate : public testing_support::UpdatePageTest {};

TEST_F(ShowAfterUpdate, MarkerIsTakenOnce) {
  mark_show_after_update(*app_);
  EXPECT_EQ(kivo::test::read_text(data_root() / SHOW_AFTER_UPDATE_MARKER), "1");
  EXPECT_TRUE(take_show_after_update(*app_));
  EXPECT_FALSE(take_show_after_update(*app_));
}

}  // namespace
}  // namespace kivo::update
