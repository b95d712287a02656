#pragma once

// The kept mails of meibo.mdb (table review): what the SQLite engine does
// for review.h. Each throws dao::Error or store::Failure, nothing changed.

#include "store/review.h"

#include <span>
#include <vector>

namespace store {

std::vector<bool> KeepInFile(std::span<const ReviewItem> items);
std::vector<ReviewItem> ReadFileReview();
int FileReviewCount();
bool DropFromFileReview(ReviewId id);

}  // namespace store
