// The address bar's routes. Every screen's code loads on first use of its
// route; the signed-in routes lie under the pathless session guard.
import { createRootRouteWithContext, createRoute, lazyRouteComponent, Navigate, Outlet, redirect } from "@tanstack/react-router";
import { lazy } from "react";

import { useFlag } from "../features/analytics/feature-flags";
import { DashboardFrame } from "../frame/dashboard-frame";
import { EngagementFrame } from "../frame/engagement-frame";
import type { RouterContext } from "./router-context";
import { RootEffects } from "./root-effects";
import { HOME_PATH, NotFoundPage } from "./route-screens";
import {
  validateGallerySearch,
  validateLoginSearch,
  validateMagicLinkSentSearch,
  validateOauthCallbackSearch,
  validateSchedulingSearch,
  validateSchoolSearch,
  validateSignupSearch,
  validateVerifySearch,
} from "./search";
import { SessionGuard } from "./session-guard";

const rootRoute = createRootRouteWithContext<RouterContext>()({
  component: () => (
    <>
      <RootEffects />
      <Outlet />
    </>
  ),
});

const indexRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/",
  component: () => <Navigate to={HOME_PATH} replace />,
});

const loginRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "login",
  validateSearch: validateLoginSearch,
  component: lazyRouteComponent(() => import("../features/auth/pages/login-page"), "LoginPage"),
});

const signupRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "signup",
  validateSearch: validateSignupSearch,
  component: lazyRouteComponent(() => import("../features/auth/pages/signup-page"), "SignupPage"),
});

const magicLinkSentRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "auth/magic-link-sent",
  validateSearch: validateMagicLinkSentSearch,
  component: lazyRouteComponent(() => import("../features/auth/pages/magic-link-sent-page"), "MagicLinkSentPage"),
});

const verifyRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "auth/verify",
  validateSearch: validateVerifySearch,
  component: lazyRouteComponent(() => import("../features/auth/pages/verify-page"), "VerifyPage"),
});

const termsRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "legal/terms",
  component: lazyRouteComponent(() => import("../features/terms/legal-terms-page"), "LegalTermsPage"),
});

const oauthCallbackRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "oauth/callback",
  validateSearch: validateOauthCallbackSearch,
  component: lazyRouteComponent(() => import("../features/google-sign-in/oauth-callback-page"), "OAuthCallbackPage"),
});

const oauthSignedOutRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "oauth/signed-out",
  beforeLoad: () => {
    throw redirect({ to: "/login", replace: true });
  },
});

const guardRoute = createRoute({
  getParentRoute: () => rootRoute,
  id: "signed-in",
  component: SessionGuard,
});

const onboardingRoute = createRoute({
  getParentRoute: () => guardRoute,
  path: "onboarding",
  component: lazyRouteComponent(() => import("../features/onboarding/onboarding-page"), "OnboardingPage"),
});

const connectRefreshRoute = createRoute({
  getParentRoute: () => guardRoute,
  path: "connect/refresh",
  component: lazyRouteComponent(() => import("../features/payouts/connect-return-pages"), "ConnectRefreshPage"),
});

const connectReturnRoute = createRoute({
  getParentRoute: () => guardRoute,
  path: "connect/return",
  component: lazyRouteComponent(() => import("../features/payouts/connect-return-pages"), "ConnectReturnPage"),
});

const dashboardRoute = createRoute({
  getParentRoute: () => guardRoute,
  path: "dashboard",
  component: DashboardFrame,
});

const schedulingRoute = createRoute({ getParentRoute: () => dashboardRoute, path: "scheduling" });

const schedulingIndexRoute = createRoute({
  getParentRoute: () => schedulingRoute,
  path: "/",
  validateSearch: validateSchedulingSearch,
  component: lazyRouteComponent(() => import("../screens/placeholders/scheduling-page"), "SchedulingPage"),
});

const calendarRoute = createRoute({
  getParentRoute: () => schedulingRoute,
  path: "calendar",
  component: lazyRouteComponent(() => import("../screens/placeholders/calendar-page"), "CalendarPage"),
});

const engagementRoute = createRoute({
  getParentRoute: () => schedulingRoute,
  path: "$engagementId",
  component: EngagementFrame,
});

const engagementIndexRoute = createRoute({
  getParentRoute: () => engagementRoute,
  path: "/",
  component: lazyRouteComponent(() => import("../screens/placeholders/engagement-page"), "EngagementPage"),
});

const galleryRoute = createRoute({
  getParentRoute: () => engagementRoute,
  path: "gallery",
  validateSearch: validateGallerySearch,
  component: lazyRouteComponent(() => import("../screens/placeholders/gallery-review-page"), "GalleryReviewPage"),
});

const shootDayRoute = createRoute({
  getParentRoute: () => engagementRoute,
  path: "shoot-days/$shootDayId",
  component: lazyRouteComponent(() => import("../screens/placeholders/shoot-day-import-page"), "ShootDayImportPage"),
});

const schoolsRoute = createRoute({ getParentRoute: () => dashboardRoute, path: "schools" });

const schoolsIndexRoute = createRoute({
  getParentRoute: () => schoolsRoute,
  path: "/",
  component: lazyRouteComponent(() => import("../features/schools/schools-list-page"), "SchoolsListPage"),
});

const schoolRoute = createRoute({
  getParentRoute: () => schoolsRoute,
  path: "$schoolId",
  validateSearch: validateSchoolSearch,
  component: lazyRouteComponent(() => import("../features/schools/school-page"), "SchoolPage"),
});

const ordersRoute = createRoute({
  getParentRoute: () => dashboardRoute,
  path: "orders",
  component: lazyRouteComponent(() => import("../features/orders/orders-page"), "OrdersPage"),
});

const earningsRoute = createRoute({
  getParentRoute: () => dashboardRoute,
  path: "earnings",
  component: lazyRouteComponent(() => import("../features/earnings/earnings-page"), "EarningsPage"),
});

const pricingRoute = createRoute({
  getParentRoute: () => dashboardRoute,
  path: "pricing",
  component: lazyRouteComponent(() => import("../features/pricing/pricing-page"), "PricingPage"),
});

const settingsRoute = createRoute({
  getParentRoute: () => dashboardRoute,
  path: "settings",
  component: lazyRouteComponent(() => import("../features/profile/settings-page"), "SettingsPage"),
});

const accountRoute = createRoute({
  getParentRoute: () => dashboardRoute,
  path: "profile",
  component: lazyRouteComponent(() => import("../features/profile/account-page"), "AccountPage"),
});

const MessageTemplatesScreen = lazy(() => import("../features/message-templates/message-templates-page").then((m) => ({ default: m.MessageTemplatesPage })));

function MessageTemplatesGate() {
  const on = useFlag("message-templates-view");
  return on ? <MessageTemplatesScreen /> : <NotFoundPage />;
}

const messageTemplatesRoute = createRoute({
  getParentRoute: () => dashboardRoute,
  path: "message-templates",
  component: MessageTemplatesGate,
});

const docsRoute = createRoute({ getParentRoute: () => dashboardRoute, path: "docs" });
const guides = lazyRouteComponent(() => import("../screens/placeholders/guides-page"), "GuidesPage");
const docsIndexRoute = createRoute({ getParentRoute: () => docsRoute, path: "/", component: guides });
const docsGuideRoute = createRoute({ getParentRoute: () => docsRoute, path: "$", component: guides });

const pictureDayCalendarRoute = createRoute({
  getParentRoute: () => dashboardRoute,
  path: "picture-day-calendar",
  beforeLoad: () => {
    throw redirect({ to: "/dashboard/scheduling/calendar", replace: true });
  },
});

const OLD_ENGAGEMENTS_PATH = "/dashboard/engagements";

const engagementsRoute = createRoute({ getParentRoute: () => dashboardRoute, path: "engagements" });

const engagementsIndexRoute = createRoute({
  getParentRoute: () => engagementsRoute,
  path: "/",
  beforeLoad: () => {
    throw redirect({ to: HOME_PATH, replace: true });
  },
});

// Old engagement addresses keep their rest and their query under Scheduling.
const engagementsSplatRoute = createRoute({
  getParentRoute: () => engagementsRoute,
  path: "$",
  beforeLoad: ({ location }) => {
    const rest = location.pathname.slice(OLD_ENGAGEMENTS_PATH.length).replace(/^\/+/, "");
    throw redirect({ href: `${HOME_PATH}${rest === "" ? "" : `/${rest}`}${location.searchStr}`, replace: true });
  },
});

export const routeTree = rootRoute.addChildren([
  indexRoute,
  loginRoute,
  signupRoute,
  magicLinkSentRoute,
  verifyRoute,
  termsRoute,
  oauthCallbackRoute,
  oauthSignedOutRoute,
  guardRoute.addChildren([
    onboardingRoute,
    connectRefreshRoute,
    connectReturnRoute,
    dashboardRoute.addChildren([
      schedulingRoute.addChildren([
        schedulingIndexRoute,
        calendarRoute,
        engagementRoute.addChildren([engagementIndexRoute, galleryRoute, shootDayRoute]),
      ]),
      schoolsRoute.addChildren([schoolsIndexRoute, schoolRoute]),
      ordersRoute,
      earningsRoute,
      pricingRoute,
      messageTemplatesRoute,
      settingsRoute,
      accountRoute,
      docsRoute.addChildren([docsIndexRoute, docsGuideRoute]),
      pictureDayCalendarRoute,
      engagementsRoute.addChildren([engagementsIndexRoute, engagementsSplatRoute]),
    ]),
  ]),
]);
