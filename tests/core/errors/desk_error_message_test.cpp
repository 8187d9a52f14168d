/*
 * Feeds errors of many types to the functions that turn an exception into a sentence for the user,
 * a status number or a request id. The errors are built as exception pointers, by requestError for
 * a failed HTTP request with or without a response, and by thrown for other values. What the tests
 * pin above all is precedence: plain texts, network failures, refusals, the server's own message,
 * the status table and last the general sentence. Raw bodies and the what() of foreign exceptions
 * must not reach the user.
 */
#include "core/errors/desk_error_message.h"
#include "core/errors/desk_exception.h"
#include "foundation/http/http_error.h"

#include <gtest/gtest.h>

#include "foundation/json/json.h"

#include <stdexcept>

namespace navira {
namespace {

const QString kInternetDown = QStringLiteral("اینترنت قطع است");
// The last resort, expected wherever no earlier rule yields a sentence.
const QString kGeneric = QStringLiteral("خطایی رخ داد");

using http::HttpErrorKind;

// Builds the error a failed request leaves behind. Without a status there is no response at all,
// and a body or headers passed with it are dropped. A null body means an answer without JSON,
// whereas an empty object is JSON that was parsed but holds no message; the rules have to cope
// with both.
std::exception_ptr requestError(HttpErrorKind kind,
                                std::optional<int> status = std::nullopt,
                                Json body = nullptr,
                                http::Headers headers = {})
{
    std::optional<http::Response> response;
    if (status) {
        http::Response r;
        r.status = *status;
        r.headers = std::move(headers);
        if (!body.is_null()) {
            // The raw bytes have to be taken before the next line moves the body away.
            r.body = QByteArray::fromStdString(body.dump());
            r.json = std::move(body);
            r.hasJson = true;
        }
        response = std::move(r);
    }
    return std::make_exception_ptr(
        http::HttpError(kind,
                        http::Request::get(QStringLiteral("/patients")),
                        QUrl(QStringLiteral("https://clinic.test/v1/patients")),
                        std::move(response)));
}

// Wraps a value the way a throw would. T is deduced from the argument, so the pointer holds
// exactly that type, be it QString, std::string, Json, int or an exception class, and that type
// decides which rule applies.
template<typename T>
std::exception_ptr thrown(T value)
{
    return std::make_exception_ptr(std::move(value));
}

// One row of the precedence table. Holding the error as an exception pointer lets values of
// unrelated types share one array.
struct MessageCase
{
    const char *name;
    std::exception_ptr error;
    QString expected;
};

TEST(DeskErrorMessage, EachRuleInItsOrder)
{
    // Used on both sides of the order: with a receive time-out it must lose to the network
    // sentence, and with a 503 it must win over the status table. Its outer spaces show that a
    // server's message is trimmed, unlike that of a refusal.
    const Json serverMessage = {{"error", {{"code", "X"}, {"message", " نوبت پر است "}}}};
    // Many rows carry input for two rules to show which one wins. In a thrown map, a null status
    // counts as absent, so statusCode 401 is used. A status that is the text "404" does hide
    // statusCode, and the general sentence results. A text status does not hide response.status,
    // however: with "x" and a nested 429 the sentence for 429 appears. A message that is blank or
    // no text is passed over in favour of the next place or the status table.
    const MessageCase cases[] = {
        // 1. Texts.
        {"text trimmed", thrown(QStringLiteral("  پیام  ")), QStringLiteral("پیام")},
        {"blank text", thrown(QStringLiteral(" \n ")), kGeneric},
        {"std::string text", thrown(std::string("پیام")), QStringLiteral("پیام")},
        // 2 and 3. Failures below the server's answer mean the network is down, even when a
        // gateway's body came with them.
        {"connect time-out", requestError(HttpErrorKind::ConnectTimeout), kInternetDown},
        {"send time-out", requestError(HttpErrorKind::SendTimeout), kInternetDown},
        {"receive time-out",
         requestError(HttpErrorKind::ReceiveTimeout, 504, serverMessage),
         kInternetDown},
        {"connection refused", requestError(HttpErrorKind::ConnectionRefused), kInternetDown},
        {"host not found", requestError(HttpErrorKind::HostNotFound), kInternetDown},
        {"connection closed", requestError(HttpErrorKind::ConnectionClosed), kInternetDown},
        {"connection failed", requestError(HttpErrorKind::ConnectionFailed), kInternetDown},
        {"protocol or refused redirect", requestError(HttpErrorKind::Protocol), kInternetDown},
        // Failures that say nothing of the network go on to the later rules.
        {"cancelled", requestError(HttpErrorKind::Cancelled), kGeneric},
        {"certificate", requestError(HttpErrorKind::Tls), kGeneric},
        {"2xx body that did not parse", requestError(HttpErrorKind::BadResponse, 200), kGeneric},
        // 4. Refusals keep their own message, untrimmed and even empty.
        {"desk state",
         thrown(DeskStateException(QStringLiteral("این نوبت دیگر قابل پذیرش نیست."))),
         QStringLiteral("این نوبت دیگر قابل پذیرش نیست.")},
        {"outbox action",
         thrown(OutboxActionException(QStringLiteral(" این اقدام دیگر قابل لغو نیست "))),
         QStringLiteral(" این اقدام دیگر قابل لغو نیست ")},
        {"empty refusal", thrown(DeskStateException(QString())), QString()},
        // 5. The server's message, in order error.message, data.message, message.
        {"error.message",
         requestError(HttpErrorKind::HttpStatus, 503, serverMessage),
         QStringLiteral("نوبت پر است")},
        {"data.message",
         requestError(
             HttpErrorKind::HttpStatus, 409, {{"message", "top"}, {"data", {{"message", "data"}}}}),
         QStringLiteral("data")},
        {"top-level message",
         requestError(
             HttpErrorKind::HttpStatus, 409, {{"error", {{"message", "  "}}}, {"message", "top"}}),
         QStringLiteral("top")},
        {"message that is no text",
         requestError(HttpErrorKind::HttpStatus, 404, {{"error", {{"message", 12}}}}),
         QStringLiteral("مورد پیدا نشد")},
        {"body that is no object",
         requestError(HttpErrorKind::HttpStatus, 422, Json::array({"message"})),
         QStringLiteral("اطلاعات واردشده معتبر نیست")},
        {"map with message", thrown(Json{{"message", "از نقشه"}}), QStringLiteral("از نقشه")},
        // 6. The status table.
        {"503 without message",
         requestError(HttpErrorKind::HttpStatus, 503, Json::object()),
         QStringLiteral("سرویس موقتا\u064B در دسترس نیست")},
        {"418 without message", requestError(HttpErrorKind::HttpStatus, 418), kGeneric},
        {"map statusCode", thrown(Json{{"statusCode", 404}}), QStringLiteral("مورد پیدا نشد")},
        {"map null status falls to statusCode",
         thrown(Json{{"status", nullptr}, {"statusCode", 401}}),
         QStringLiteral("برای این عملیات ابتدا وارد شوید")},
        {"map text status hides statusCode",
         thrown(Json{{"status", "404"}, {"statusCode", 404}}),
         kGeneric},
        {"map response.status",
         thrown(Json{{"status", "x"}, {"response", {{"status", 429}}}}),
         QStringLiteral("تعداد درخواست\u200Cها بیش از حد مجاز است. کمی بعد تلاش کنید")},
        {"unordered json map",
         thrown(nlohmann::json{{"status", 400}}),
         QStringLiteral("درخواست نامعتبر است")},
        // 7. Anything else, without ever showing what().
        {"runtime error with a secret", thrown(std::runtime_error("token=abc123")), kGeneric},
        {"int", thrown(42), kGeneric},
        {"null exception", std::exception_ptr(), kGeneric},
    };
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deskErrorMessage(c.error), c.expected);
    }
}

TEST(DeskErrorMessage, StatusTable)
{
    // Statuses without a sentence of their own get the general one, even next to listed ones: 402
    // and 501 as well as 0. The 500 row has its own sentence, which differs from the general one.
    // Each row is checked twice, directly and through a request error that has a response but no
    // JSON, so that the message rule finds nothing and the table has to answer.
    const struct
    {
        int status;
        QString message;
    } rows[] = {
        {400, QStringLiteral("درخواست نامعتبر است")},
        {401, QStringLiteral("برای این عملیات ابتدا وارد شوید")},
        {403, QStringLiteral("اجازه\u0654 این کار را ندارید")},
        {404, QStringLiteral("مورد پیدا نشد")},
        {409, QStringLiteral("این تغییر با اطلاعات فعلی تداخل دارد")},
        {422, QStringLiteral("اطلاعات واردشده معتبر نیست")},
        {429, QStringLiteral("تعداد درخواست\u200Cها بیش از حد مجاز است. کمی بعد تلاش کنید")},
        {500, QStringLiteral("خطایی پیش آمد")},
        {502, QStringLiteral("سرویس در دسترس نیست")},
        {503, QStringLiteral("سرویس موقتا\u064B در دسترس نیست")},
        {504, QStringLiteral("پاسخی نرسید. دوباره تلاش کنید")},
        {0, kGeneric},
        {402, kGeneric},
        {501, kGeneric},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.status);
        EXPECT_EQ(httpErrorMessage(r.status), r.message);
        // The same sentence reaches the user through a failed request without a message.
        EXPECT_EQ(deskErrorMessage(requestError(HttpErrorKind::HttpStatus, r.status)), r.message);
    }
}

TEST(DeskErrorMessage, HttpStatusOf)
{
    // Only a whole number counts as a status: the JSON real 404.0, the text "404" and an array
    // holding 404 all give nothing. In a map, status comes before statusCode, so 409 wins over
    // 500, and a nested response.status is found as well. A request that ended without a response
    // has no status.
    const struct
    {
        const char *name;
        std::exception_ptr error;
        std::optional<int> status;
    } cases[] = {
        {"response", requestError(HttpErrorKind::HttpStatus, 502), 502},
        {"no response", requestError(HttpErrorKind::Cancelled), std::nullopt},
        {"status", thrown(Json{{"status", 409}, {"statusCode", 500}}), 409},
        {"statusCode", thrown(Json{{"statusCode", 404}}), 404},
        {"real number", thrown(Json{{"status", 404.0}}), std::nullopt},
        {"response.status", thrown(Json{{"response", {{"status", 500}}}}), 500},
        {"not a map", thrown(Json::array({404})), std::nullopt},
        {"text", thrown(QStringLiteral("404")), std::nullopt},
        {"refusal", thrown(DeskStateException(QStringLiteral("x"))), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(httpStatusOf(c.error), c.status);
    }
}

TEST(DeskErrorMessage, ApiErrorMessageOnlyFromBodies)
{
    // Only a message found in a JSON body or map is returned, trimmed. A thrown text is a sentence
    // for deskErrorMessage but not for this function, and a 500 without a body gives nullopt
    // instead of the table's sentence. The caller can thus tell whether the server said something
    // itself.
    EXPECT_EQ(apiErrorMessage(thrown(Json{{"message", " پیام "}})), QStringLiteral("پیام"));
    EXPECT_EQ(apiErrorMessage(thrown(QStringLiteral("پیام"))), std::nullopt);
    EXPECT_EQ(apiErrorMessage(requestError(HttpErrorKind::HttpStatus, 500)), std::nullopt);
    EXPECT_EQ(apiErrorMessage(thrown(std::runtime_error("x"))), std::nullopt);
}

TEST(RequestIdOf, BodyMembersThenHeaders)
{
    using Headers = http::Headers;
    // The plain header stands first, so a search that went by position instead of by name would
    // return the wrong id. The spaces around the other value check the trimming.
    const Headers bothHeaders = {{"Request-Id", "from-plain"}, {"X-Request-Id", " from-x "}};
    // The letters a to e mark the places in the order they are searched, and the members are
    // written in reverse so that position cannot help. A body with all five gives a; with that one
    // left out, b wins, then c, d and e. The headers count only when no body member has a usable
    // text: a blank id or the number 7 is treated as absent. Header names match in either case, as
    // "X-Request-Id" and "x-request-id" are both found.
    const struct
    {
        const char *name;
        std::exception_ptr error;
        std::optional<QString> requestId;
    } cases[] = {
        {"error.request_id over everything",
         requestError(HttpErrorKind::HttpStatus,
                      500,
                      {{"requestId", "e"},
                       {"request_id", "d"},
                       {"data", {{"request_id", "c"}, {"error", {{"request_id", "b"}}}}},
                       {"error", {{"request_id", "a"}}}},
                      bothHeaders),
         QStringLiteral("a")},
        {"data.error.request_id",
         requestError(HttpErrorKind::HttpStatus,
                      500,
                      {{"requestId", "e"},
                       {"data", {{"request_id", "c"}, {"error", {{"request_id", "b"}}}}}}),
         QStringLiteral("b")},
        {"data.request_id",
         requestError(HttpErrorKind::HttpStatus,
                      500,
                      {{"request_id", "d"}, {"data", {{"request_id", "c"}}}}),
         QStringLiteral("c")},
        {"request_id",
         requestError(HttpErrorKind::HttpStatus, 500, {{"request_id", "d"}, {"requestId", "e"}}),
         QStringLiteral("d")},
        {"requestId", thrown(Json{{"requestId", " e "}}), QStringLiteral("e")},
        {"blank request_id counts as absent",
         requestError(HttpErrorKind::HttpStatus,
                      500,
                      {{"error", {{"request_id", "  "}}}, {"request_id", "d"}}),
         QStringLiteral("d")},
        {"x-request-id wins over request-id",
         requestError(HttpErrorKind::HttpStatus, 500, nullptr, bothHeaders),
         QStringLiteral("from-x")},
        {"request-id when x-request-id is absent",
         requestError(HttpErrorKind::HttpStatus,
                      500,
                      {{"error", {{"request_id", 7}}}},
                      {{"request-id", "from-plain"}}),
         QStringLiteral("from-plain")},
        {"blank header",
         requestError(HttpErrorKind::HttpStatus, 500, nullptr, {{"x-request-id", " "}}),
         std::nullopt},
        {"no response", requestError(HttpErrorKind::ConnectionFailed), std::nullopt},
        {"refusal", thrown(DeskStateException(QStringLiteral("x"))), std::nullopt},
        {"null exception", std::exception_ptr(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(requestIdOf(c.error), c.requestId);
    }
}

TEST(DeskErrorMessage, NeverShowsRawBodiesOrWhat)
{
    // An HTML error page from a proxy: not JSON, so only the status speaks.
    http::Response page;
    // Only status and body are set, and the response is not marked as JSON. The message inside the
    // page must therefore not be picked up, although it looks like a JSON member, and the token in
    // the address must not show either. What remains is the table's sentence for 502.
    page.status = 502;
    page.body = "<html>{\"message\": \"stack trace at db.cpp:12 token=abc\"}</html>";
    const auto error = std::make_exception_ptr(
        http::HttpError(HttpErrorKind::HttpStatus,
                        http::Request::get(QStringLiteral("/auth/refresh")),
                        QUrl(QStringLiteral("https://clinic.test/v1/auth/refresh?token=abc")),
                        page));
    EXPECT_EQ(deskErrorMessage(error), QStringLiteral("سرویس در دسترس نیست"));
    EXPECT_EQ(apiErrorMessage(error), std::nullopt);
    EXPECT_EQ(requestIdOf(error), std::nullopt);
}

TEST(DeskException, TextFormNamesTheType)
{
    const DeskStateException state(QStringLiteral("مبلغ باید برابر مانده باشد"));
    // what() puts the type name before the message, encoded as UTF-8, while message() gives the
    // bare sentence. Showing what() to the user would expose the type name.
    EXPECT_EQ(QString::fromUtf8(state.what()),
              QStringLiteral("DeskStateException: مبلغ باید برابر مانده باشد"));
    // Read through the base class, as a handler that catches any DeskException would do.
    const DeskException &base = state;
    EXPECT_EQ(base.message(), QStringLiteral("مبلغ باید برابر مانده باشد"));
}

}  // namespace
}  // namespace navira
