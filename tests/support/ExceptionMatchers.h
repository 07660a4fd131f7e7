/*
 * Two gtest macros run a statement inside try/catch: if it returns normally, a failure is
 * recorded; if it throws a CLV_Exception, its fields are compared with the expected ones. Other
 * exception types are not caught and pass out of the macro. The do/while(false) wrapper makes each
 * macro a single statement that takes a semicolon.
 */
#pragma once
// Checks that a statement raises the core's exception with the given message and function.

#include <gtest/gtest.h>

#include <string>

#include "runtime/CLV_Exception.h"

// This form also requires code 0, so an exception with a nonzero code fails even when its message
// and function match.
#define EXPECT_LV_THROW(statement, message, function)                     \
  do {                                                                    \
    try {                                                                 \
      statement;                                                          \
      ADD_FAILURE() << "no exception from " #statement;                   \
    } catch (const CLV_Exception& lvError) {                              \
      EXPECT_EQ(lvError.Message().ToStdString(), std::string(message));   \
      EXPECT_EQ(lvError.Function().ToStdString(), std::string(function)); \
      EXPECT_EQ(lvError.Code(), 0);                                       \
    }                                                                     \
  } while (false)

// Only the code is checked, and what() is printed when it differs. The code argument is
// parenthesised so that an expression is compared as a whole.
#define EXPECT_LV_THROW_CODE(statement, code)              \
  do {                                                     \
    try {                                                  \
      statement;                                           \
      ADD_FAILURE() << "no exception from " #statement;    \
    } catch (const CLV_Exception& lvError) {               \
      EXPECT_EQ(lvError.Code(), (code)) << lvError.what(); \
    }                                                      \
  } while (false)
