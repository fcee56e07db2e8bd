// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/MetadataProxyClient.h"

#include <gtest/gtest.h>

namespace pel {
namespace {

TEST(ProxyFailure, TextForms)
{
    EXPECT_EQ(ProxyException::offline().toString().toStdString(),
              "ProxyException(offline): Offline mode \u2014 network call blocked");
    EXPECT_EQ(ProxyException::badResponse(200, "text/html").toString().toStdString(),
              "ProxyException(bad_response): The metadata service sent an answer that could not be read (HTTP 200, "
              "text/html)");
}

}  // namespace
}  // namespace pel
