#include "core/errors/desk_error_message.h"
#include "core/errors/desk_exception.h"
#include "core/errors/request_error.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace navira {
namespace {

using Json = nlohmann::ordered_json;

const QString kInternetDown = QStringLiteral("اینترنت قطع است");
const QString kGeneric = QStringLiteral("خطایی رخ داد");

std::exception_ptr requestError(RequestErrorKind kind,
                                std::optional<int> status = std::nullopt,
                                Json body = nullptr,
                                std::vector<std::pair<QByteArray, QByteArray>> headers = {},
                                std::optional<NetworkFailureKind> cause = std::nullopt)
{
    RequestErrorFacts facts;
    facts.kind = kind;
    facts.cause = cause;
    if (status)
        facts.response = RequestErrorResponse{*status, std::move(body), std::move(headers)};
    return std::make_exception_ptr(RequestError(std::move(facts)));
}

template<typename T>
std::exception_ptr thrown(T value)
{
    return std::make_exception_ptr(std::move(value));
}

struct MessageCase
{
    const char *name;
    std::exception_ptr error;
    QString expected;
};

TEST(DeskErrorMessage, EachRuleInItsOrder)
{
    const Json serverMessage = {{"error", {{"code", "X"}, {"message", " نوبت پر است "}}}};
    const MessageCase cases[] = {
        // 1. Texts.
        {"text trimmed", thrown(QStringLiteral("  پیام  ")), QStringLiteral("پیام")},
        {"blank text", thrown(QStringLiteral(" \n ")), kGeneric},
        {"std::string text", thrown(std::string("پیام")), QStringLiteral("پیام")},
        // 2. Network layer.
        {"socket", thrown(NetworkException(NetworkFailureKind::socket)), kInternetDown},
        {"protocol", thrown(NetworkException(NetworkFailureKind::httpProtocol)), kInternetDown},
        {"time-out", thrown(NetworkException(NetworkFailureKind::timeout)), kInternetDown},
        // 3. Request errors that mean the network is down, even with a server message.
        {"connection time-out", requestError(RequestErrorKind::connectionTimeout), kInternetDown},
        {"send time-out", requestError(RequestErrorKind::sendTimeout), kInternetDown},
        {"receive time-out",
         requestError(RequestErrorKind::receiveTimeout, 504, serverMessage),
         kInternetDown},
        {"connection error", requestError(RequestErrorKind::connectionError), kInternetDown},
        {"unknown over socket",
         requestError(RequestErrorKind::unknown, {}, nullptr, {}, NetworkFailureKind::socket),
         kInternetDown},
        {"unknown over timeout",
         requestError(RequestErrorKind::unknown, {}, nullptr, {}, NetworkFailureKind::timeout),
         kInternetDown},
        {"unknown otherwise", requestError(RequestErrorKind::unknown), kGeneric},
        {"cancelled", requestError(RequestErrorKind::cancelled), kGeneric},
        {"bad certificate", requestError(RequestErrorKind::badCertificate), kGeneric},
        {"transform time-out", requestError(RequestErrorKind::transformTimeout), kGeneric},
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
         requestError(RequestErrorKind::badResponse, 503, serverMessage),
         QStringLiteral("نوبت پر است")},
        {"data.message",
         requestError(RequestErrorKind::badResponse,
                      409,
                      {{"message", "top"}, {"data", {{"message", "data"}}}}),
         QStringLiteral("data")},
        {"top-level message",
         requestError(RequestErrorKind::badResponse,
                      409,
                      {{"error", {{"message", "  "}}}, {"message", "top"}}),
         QStringLiteral("top")},
        {"message that is no text",
         requestError(RequestErrorKind::badResponse, 404, {{"error", {{"message", 12}}}}),
         QStringLiteral("مورد پیدا نشد")},
        {"body that is no object",
         requestError(RequestErrorKind::badResponse, 422, Json::array({"message"})),
         QStringLiteral("اطلاعات واردشده معتبر نیست")},
        {"map with message", thrown(Json{{"message", "از نقشه"}}), QStringLiteral("از نقشه")},
        // 6. The status table.
        {"503 without message",
         requestError(RequestErrorKind::badResponse, 503, Json::object()),
         QStringLiteral("سرویس موقتا\u064B در دسترس نیست")},
        {"418 without message", requestError(RequestErrorKind::badResponse, 418), kGeneric},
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
        EXPECT_EQ(deskErrorMessage(requestError(RequestErrorKind::badResponse, r.status)),
                  r.message);
    }
}

TEST(DeskErrorMessage, HttpStatusOf)
{
    const struct
    {
        const char *name;
        std::exception_ptr error;
        std::optional<int> status;
    } cases[] = {
        {"response", requestError(RequestErrorKind::badResponse, 502), 502},
        {"no response", requestError(RequestErrorKind::cancelled), std::nullopt},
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
    EXPECT_EQ(apiErrorMessage(thrown(Json{{"message", " پیام "}})), QStringLiteral("پیام"));
    EXPECT_EQ(apiErrorMessage(thrown(QStringLiteral("پیام"))), std::nullopt);
    EXPECT_EQ(apiErrorMessage(requestError(RequestErrorKind::badResponse, 500)), std::nullopt);
    EXPECT_EQ(apiErrorMessage(thrown(std::runtime_error("x"))), std::nullopt);
}

TEST(RequestIdOf, BodyMembersThenHeaders)
{
    using Headers = std::vector<std::pair<QByteArray, QByteArray>>;
    const Headers bothHeaders = {{"Request-Id", "from-plain"}, {"X-Request-Id", " from-x "}};
    const struct
    {
        const char *name;
        std::exception_ptr error;
        std::optional<QString> requestId;
    } cases[] = {
        {"error.request_id over everything",
         requestError(RequestErrorKind::badResponse,
                      500,
                      {{"requestId", "e"},
                       {"request_id", "d"},
                       {"data", {{"request_id", "c"}, {"error", {{"request_id", "b"}}}}},
                       {"error", {{"request_id", "a"}}}},
                      bothHeaders),
         QStringLiteral("a")},
        {"data.error.request_id",
         requestError(RequestErrorKind::badResponse,
                      500,
                      {{"requestId", "e"},
                       {"data", {{"request_id", "c"}, {"error", {{"request_id", "b"}}}}}}),
         QStringLiteral("b")},
        {"data.request_id",
         requestError(RequestErrorKind::badResponse,
                      500,
                      {{"request_id", "d"}, {"data", {{"request_id", "c"}}}}),
         QStringLiteral("c")},
        {"request_id",
         requestError(
             RequestErrorKind::badResponse, 500, {{"request_id", "d"}, {"requestId", "e"}}),
         QStringLiteral("d")},
        {"requestId", thrown(Json{{"requestId", " e "}}), QStringLiteral("e")},
        {"blank request_id counts as absent",
         requestError(RequestErrorKind::badResponse,
                      500,
                      {{"error", {{"request_id", "  "}}}, {"request_id", "d"}}),
         QStringLiteral("d")},
        {"x-request-id wins over request-id",
         requestError(RequestErrorKind::badResponse, 500, nullptr, bothHeaders),
         QStringLiteral("from-x")},
        {"request-id when x-request-id is absent",
         requestError(RequestErrorKind::badResponse,
                      500,
                      {{"error", {{"request_id", 7}}}},
                      {{"request-id", "from-plain"}}),
         QStringLiteral("from-plain")},
        {"blank header",
         requestError(RequestErrorKind::badResponse, 500, nullptr, {{"x-request-id", " "}}),
         std::nullopt},
        {"no response", requestError(RequestErrorKind::connectionError), std::nullopt},
        {"refusal", thrown(DeskStateException(QStringLiteral("x"))), std::nullopt},
        {"null exception", std::exception_ptr(), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(requestIdOf(c.error), c.requestId);
    }
}

TEST(DeskException, TextFormNamesTheType)
{
    const DeskStateException state(QStringLiteral("مبلغ باید برابر مانده باشد"));
    EXPECT_EQ(QString::fromUtf8(state.what()),
              QStringLiteral("DeskStateException: مبلغ باید برابر مانده باشد"));
    const DeskException &base = state;
    EXPECT_EQ(base.message(), QStringLiteral("مبلغ باید برابر مانده باشد"));
    // A request error's text form never carries its body or headers.
    RequestErrorFacts facts;
    facts.kind = RequestErrorKind::badResponse;
    facts.response = RequestErrorResponse{
        401, Json{{"token", "secret"}}, {{"Authorization", "Bearer secret"}}};
    const RequestError request(facts);
    EXPECT_EQ(std::string(request.what()), "RequestError: bad response (status 401)");
}

}  // namespace
}  // namespace navira
