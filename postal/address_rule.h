#pragma once

// The rule of CheckAddress over places given by their names, shared by the
// check on places a caller has and the check on the table read in place.

#include "postal/postal.h"
#include "postal/table.h"

#include <QStringView>

#include <cstddef>
#include <span>

namespace postal {

// agreeing, when given, is set to the index of the place the address agrees
// with, or to places.size(). An empty span is an unknown code.
Match CheckPlaces(std::span<const PlaceNames> places, QStringView prefecture, QStringView address,
                  std::size_t *agreeing = nullptr);

// One of the 47 prefectures' names, exactly as Japan Post writes it.
bool IsPrefecture(QStringView name);

}  // namespace postal
