// A clang plug-in loaded into every compile of the sanitizer build: it refuses, as compile
// errors, the coroutine code g++ 12 (the shipped desk's compiler) builds wrongly. It reads the
// code as clang understands it, so every spelling of a form is the same form here:
//
// - in a statement that awaits (co_await or co_yield anywhere in its full-expression, the operand
//   of a co_return included), an aggregate with a destructor that does something, made there:
//   a braced or parenthesised list (a temporary, a declared variable, an assignment's right side,
//   a co_return operand), a temporary of such a type from anything but a function's result or a
//   copy of a named value; or a lambda whose closure has such a destructor (it copies captures,
//   `[*this]` among them). g++ 12 destroys each twice.
// - there too, a ternary that yields a value of any class with a destructor (a string, the
//   awaited task itself): g++ 12 destroys it twice or uses it once freed.
// - a default argument left out by a call in a statement that awaits, and a default member
//   initialiser of an aggregate made there: the default is made in that statement, so it is
//   checked as if written there, whatever its type and whoever the callee (of an aggregate type
//   with such a destructor, the default itself is one of the forms above).
// - a co_await in the condition of an if, while, do-while, for or switch: g++ 12 corrupts the
//   frame of a coroutine without local variables when the awaited task suspends there.
//
// Each instantiation of a template is checked, a generic lambda's among them.
//
// The cure is the same for each: name the value in a local before the statement that awaits.

#include "clang/AST/ASTConsumer.h"
#include "clang/AST/ASTContext.h"
#include "clang/AST/DeclCXX.h"
#include "clang/AST/ExprCXX.h"
#include "clang/AST/RecursiveASTVisitor.h"
#include "clang/AST/StmtCXX.h"
#include "clang/Basic/Diagnostic.h"
#include "clang/Basic/SourceManager.h"
#include "clang/Frontend/CompilerInstance.h"
#include "clang/Frontend/FrontendPluginRegistry.h"
#include "llvm/ADT/DenseSet.h"

#include <string>

using namespace clang;

namespace {

// A class g++ 12 may destroy twice: an aggregate or a lambda's closure whose destructor runs
// code (a member that frees memory, drops a reference, closes something).
bool destroysSomething(QualType type, const ASTContext &context)
{
    if (type.isNull() || type->isDependentType())
        return false;
    const auto *record
        = context.getBaseElementType(type.getNonReferenceType())->getAsCXXRecordDecl();
    if (!record || !record->hasDefinition() || record->hasTrivialDestructor())
        return false;
    return record->isAggregate() || record->isLambda();
}

// A class whose destructor runs code, aggregate or not.
bool hasDestructorCode(QualType type)
{
    if (type.isNull() || type->isDependentType())
        return false;
    const auto *record = type.getNonReferenceType()->getAsCXXRecordDecl();
    return record && record->hasDefinition() && !record->hasTrivialDestructor();
}

std::string typeName(QualType type, const ASTContext &context)
{
    return type.getNonReferenceType().getUnqualifiedType().getAsString(context.getPrintingPolicy());
}

// The expression that makes the object a temporary holds, through casts and the temporary's own
// wrappers.
const Expr *makerOf(const Expr *expr)
{
    while (expr) {
        expr = expr->IgnoreParenImpCasts();
        if (const auto *temporary = dyn_cast<MaterializeTemporaryExpr>(expr))
            expr = temporary->getSubExpr();
        else if (const auto *bound = dyn_cast<CXXBindTemporaryExpr>(expr))
            expr = bound->getSubExpr();
        else if (const auto *cleanups = dyn_cast<ExprWithCleanups>(expr))
            expr = cleanups->getSubExpr();
        else if (const auto *cast = dyn_cast<CXXFunctionalCastExpr>(expr))
            expr = cast->getSubExpr();
        else if (const auto *cast = dyn_cast<CXXStaticCastExpr>(expr))
            expr = cast->getSubExpr();
        else
            return expr;
    }
    return expr;
}

bool containsAwait(const Stmt *stmt)
{
    if (!stmt)
        return false;
    if (isa<CoawaitExpr, CoyieldExpr, DependentCoawaitExpr>(stmt))
        return true;
    if (const auto *lambda = dyn_cast<LambdaExpr>(stmt)) {
        // The body is a function of its own; only the captures run in this statement.
        for (const Expr *init : lambda->capture_inits())
            if (containsAwait(init))
                return true;
        return false;
    }
    for (const Stmt *child : stmt->children())
        if (containsAwait(child))
            return true;
    return false;
}

constexpr const char *kTwice = "destroys it twice";

class Guard
{
public:
    explicit Guard(ASTContext &context)
        : m_context(context), m_diagnostics(context.getDiagnostics())
    {
        m_error = m_diagnostics.getCustomDiagID(DiagnosticsEngine::Error, "%0");
    }

    void checkCoroutine(const CoroutineBodyStmt *body) { walkStatement(body->getBody()); }

private:
    bool inOurCode(SourceLocation at) const
    {
        const SourceManager &sources = m_context.getSourceManager();
        at = sources.getExpansionLoc(at);
        return at.isValid() && !sources.isInSystemHeader(at);
    }

    void refuse(SourceLocation at,
                const std::string &what,
                const char *harm,
                const std::string &fix)
    {
        if (!inOurCode(at))
            return;
        const SourceLocation shown = m_context.getSourceManager().getExpansionLoc(at);
        if (!m_reported.insert(shown.getRawEncoding()).second)
            return;
        m_diagnostics.Report(shown, m_error)
            << (what + m_madeBy + " (the coroutine guard: g++ 12, the shipped desk's compiler, "
                + harm + "); " + fix);
    }

    // A default is made where it is used: what it makes is reported there, as made by it.
    void refuseMade(SourceLocation at,
                    const std::string &what,
                    const char *harm,
                    const std::string &fix)
    {
        refuse(m_madeAt.isValid() ? m_madeAt : at, what, harm, fix);
    }

    void findMadeByDefault(const Expr *made, SourceLocation usedAt, const std::string &by)
    {
        if (!made)
            return;
        const SourceLocation outerAt = m_madeAt;
        const std::string outerBy = m_madeBy;
        if (!m_madeAt.isValid()) {
            m_madeAt = usedAt;
            m_madeBy = ", made by " + by;
        }
        findMade(made);
        m_madeAt = outerAt;
        m_madeBy = outerBy;
    }

    // Statements: each expression that is not part of a larger one is a full-expression.
    void walkStatement(const Stmt *stmt)
    {
        if (!stmt)
            return;
        if (const auto *expr = dyn_cast<Expr>(stmt)) {
            checkFullExpression(expr);
            return;
        }
        if (const auto *declarations = dyn_cast<DeclStmt>(stmt)) {
            for (const Decl *declaration : declarations->decls())
                if (const auto *variable = dyn_cast<VarDecl>(declaration))
                    checkFullExpression(variable->getInit());
            return;
        }
        if (const auto *coreturn = dyn_cast<CoreturnStmt>(stmt)) {
            checkFullExpression(coreturn->getOperand());
            return;
        }
        if (const auto *ifStmt = dyn_cast<IfStmt>(stmt))
            checkCondition(ifStmt->getCond(), ifStmt->getConditionVariable(), "if");
        else if (const auto *whileStmt = dyn_cast<WhileStmt>(stmt))
            checkCondition(whileStmt->getCond(), whileStmt->getConditionVariable(), "while");
        else if (const auto *doStmt = dyn_cast<DoStmt>(stmt))
            checkCondition(doStmt->getCond(), nullptr, "do-while");
        else if (const auto *switchStmt = dyn_cast<SwitchStmt>(stmt))
            checkCondition(switchStmt->getCond(), switchStmt->getConditionVariable(), "switch");
        else if (const auto *forStmt = dyn_cast<ForStmt>(stmt))
            checkCondition(forStmt->getCond(), forStmt->getConditionVariable(), "for");
        for (const Stmt *child : stmt->children())
            walkStatement(child);
    }

    void checkCondition(const Expr *condition, const VarDecl *variable, const char *statement)
    {
        const Expr *awaited = variable ? variable->getInit() : condition;
        if (!containsAwait(awaited) && !(variable && containsAwait(condition)))
            return;
        if (!awaited)
            awaited = condition;
        refuse(awaited->getBeginLoc(),
               std::string("a co_await in the condition of ") + statement,
               "corrupts the frame of a coroutine without local variables when the awaited task "
               "suspends there",
               "await into a named local before the statement and test the local");
    }

    void checkFullExpression(const Expr *expr)
    {
        if (!expr || !containsAwait(expr))
            return;
        findMade(expr);
    }

    // Every aggregate made in an awaiting full-expression, and every closure that destroys
    // something.
    void findMade(const Stmt *stmt)
    {
        if (!stmt)
            return;
        if (const auto *lambda = dyn_cast<LambdaExpr>(stmt)) {
            checkLambda(lambda);
            for (const Expr *init : lambda->capture_inits())
                findMade(init);
            return;
        }
        if (const auto *await = dyn_cast<CoroutineSuspendExpr>(stmt)) {
            // What the awaiting itself generates is the compiler's; the operand is ours.
            findMade(await->getOperand());
            return;
        }
        if (const auto *argument = dyn_cast<CXXDefaultArgExpr>(stmt)) {
            checkMade(argument);
            const ParmVarDecl *parameter = argument->getParam();
            findMadeByDefault(argument->getExpr(),
                              argument->getUsedLocation(),
                              "the default argument '" + parameter->getNameAsString() + "' of '"
                                  + typeName(parameter->getType(), m_context) + "' left out here");
            return;
        }
        if (const auto *member = dyn_cast<CXXDefaultInitExpr>(stmt)) {
            const FieldDecl *field = member->getField();
            findMadeByDefault(member->getExpr(),
                              member->getUsedLocation(),
                              "the default member initialiser of '"
                                  + field->getParent()->getNameAsString()
                                  + "::" + field->getNameAsString() + "' made here");
            return;
        }
        if (const auto *expr = dyn_cast<Expr>(stmt))
            checkMade(expr);
        for (const Stmt *child : stmt->children())
            findMade(child);
    }

    void checkLambda(const LambdaExpr *lambda)
    {
        for (const LambdaCapture &capture : lambda->captures()) {
            if (capture.getCaptureKind() == LCK_StarThis) {
                refuseMade(capture.getLocation(),
                           "a lambda that copies *this in a statement that awaits",
                           kTwice,
                           "name the lambda in a local first, or capture this");
                return;
            }
        }
        if (destroysSomething(lambda->getType(), m_context))
            refuseMade(lambda->getBeginLoc(),
                       "a lambda that copies captures into its closure in a statement that awaits",
                       kTwice,
                       "name the lambda in a local first (auto step = [...] {...};) and pass "
                       "std::move(step)");
    }

    void checkMade(const Expr *expr)
    {
        if (isa<ConditionalOperator, BinaryConditionalOperator>(expr) && expr->isPRValue()
            && hasDestructorCode(expr->getType())) {
            const std::string type = typeName(expr->getType(), m_context);
            refuseMade(expr->getBeginLoc(),
                       "a conditional (?:) that yields a '" + type + "' in a statement that awaits",
                       "destroys it twice or uses it once freed",
                       "choose into a named local first (" + type
                           + " value = c ? a : b;), or await in an if and an else");
            return;
        }
        if (!destroysSomething(expr->getType(), m_context))
            return;
        const std::string type = typeName(expr->getType(), m_context);
        const std::string fix = "name it in a local before the statement (const " + type
                                + " value{...};) and pass the local";
        if (isa<InitListExpr>(expr)) {
            refuseMade(
                expr->getBeginLoc(),
                "an aggregate '" + type + "' made from a braced list in a statement that awaits",
                kTwice,
                fix);
        } else if (isa<CXXParenListInitExpr>(expr)) {
            refuseMade(expr->getBeginLoc(),
                       "an aggregate '" + type
                           + "' made from a parenthesised list in a statement that awaits",
                       kTwice,
                       fix);
        } else if (isa<CXXDefaultArgExpr>(expr)) {
            // The default is made at the call, in this statement, whoever the callee is.
            refuseMade(expr->getExprLoc(),
                       "a default argument of aggregate type '" + type
                           + "' left out in a statement that awaits",
                       kTwice,
                       "pass a named value (" + type + " options; ... f(..., options))");
        } else if (isa<MaterializeTemporaryExpr, CXXBindTemporaryExpr>(expr)) {
            const Expr *maker = makerOf(expr);
            // Those made by a form of their own are refused where they are made. A function's
            // result, a copy or move of a named value and a value-initialised `T()` are made by
            // a call, not by aggregate initialisation in this statement: g++ 12 destroys them
            // once.
            if (isa<CallExpr,
                    CoroutineSuspendExpr,
                    InitListExpr,
                    CXXParenListInitExpr,
                    ConditionalOperator,
                    BinaryConditionalOperator,
                    LambdaExpr,
                    CXXDefaultArgExpr,
                    CXXConstructExpr>(maker))
                return;
            refuseMade(expr->getBeginLoc(),
                       "a temporary aggregate '" + type + "' in a statement that awaits",
                       kTwice,
                       fix);
        }
    }

    ASTContext &m_context;
    DiagnosticsEngine &m_diagnostics;
    unsigned m_error = 0;
    llvm::DenseSet<unsigned> m_reported;
    // Inside a default made at a call or an aggregate's initialisation: where, and by which.
    SourceLocation m_madeAt;
    std::string m_madeBy;
};

class Visitor : public RecursiveASTVisitor<Visitor>
{
public:
    explicit Visitor(ASTContext &context) : m_guard(context) {}

    bool shouldVisitTemplateInstantiations() const { return true; }
    bool shouldVisitLambdaExpr() const { return true; }

    bool VisitFunctionDecl(FunctionDecl *function)
    {
        check(function);
        return true;
    }

    bool VisitLambdaExpr(LambdaExpr *lambda)
    {
        check(lambda->getCallOperator());
        // A generic lambda's code is its instantiations, which the traversal of the lambda does
        // not reach: check each, and the lambdas inside it.
        if (const FunctionTemplateDecl *generic = lambda->getDependentCallOperator()) {
            for (const FunctionDecl *instance : generic->specializations()) {
                check(instance);
                if (instance->doesThisDeclarationHaveABody())
                    TraverseStmt(instance->getBody());
            }
        }
        return true;
    }

private:
    void check(const FunctionDecl *function)
    {
        if (!function || !function->doesThisDeclarationHaveABody()
            || function->isDependentContext())
            return;
        if (const auto *body = dyn_cast_or_null<CoroutineBodyStmt>(function->getBody()))
            m_guard.checkCoroutine(body);
    }

    Guard m_guard;
};

class Consumer : public ASTConsumer
{
public:
    void HandleTranslationUnit(ASTContext &context) override
    {
        if (context.getDiagnostics().hasErrorOccurred())
            return;
        Visitor(context).TraverseDecl(context.getTranslationUnitDecl());
    }
};

class Action : public PluginASTAction
{
protected:
    std::unique_ptr<ASTConsumer> CreateASTConsumer(CompilerInstance &, llvm::StringRef) override
    {
        return std::make_unique<Consumer>();
    }
    bool ParseArgs(const CompilerInstance &, const std::vector<std::string> &) override
    {
        return true;
    }
    ActionType getActionType() override { return AddBeforeMainAction; }
};

}  // namespace

static FrontendPluginRegistry::Add<Action> registration(
    "navira-coroutine-guard", "refuses coroutine code g++ 12 compiles wrongly");
