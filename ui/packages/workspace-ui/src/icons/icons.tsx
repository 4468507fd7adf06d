// The product's icons: stroke glyphs of one line-icon set, shown through the
// toolkit's icon container (so they take its font size and colour props) and
// drawn through the roughened-edge filter unless told otherwise.
import SvgIcon, { type SvgIconProps } from "@mui/material/SvgIcon";
import {
  ArrowDown,
  ArrowLeft,
  ArrowLeftRight,
  ArrowRight,
  ArrowUp,
  AtSign,
  Ban,
  Banknote,
  Bold,
  BookOpen,
  Building2,
  CalendarDays,
  Camera,
  ChartBar,
  Check,
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  ChevronUp,
  CircleAlert,
  CircleCheck,
  CircleX,
  ClipboardCopy,
  Download,
  EllipsisVertical,
  Eye,
  EyeOff,
  FileText,
  FolderOpen,
  Globe,
  GraduationCap,
  Heading2,
  Heading3,
  Heart,
  House,
  Image,
  Info,
  Italic,
  Key,
  Link,
  List,
  ListFilter,
  ListOrdered,
  Lock,
  Mail,
  Menu,
  MessagesSquare,
  Minus,
  Palette,
  PanelLeftClose,
  PanelLeftOpen,
  Pencil,
  Plus,
  Puzzle,
  RefreshCw,
  Rocket,
  Search,
  Settings,
  Share2,
  ShoppingCart,
  Star,
  Tag,
  Trash2,
  TriangleAlert,
  Unlink,
  User,
  Users,
  X,
  type LucideIcon,
} from "lucide-react";
import { forwardRef, type ForwardRefExoticComponent, type RefAttributes } from "react";

import { TESSEL_FILTER_ID } from "./rough-edge-filter";

export interface AppIconProps extends Omit<SvgIconProps, "children"> {
  /** Draws the glyph with clean edges. */
  disableTessel?: boolean;
}

export type AppIcon = ForwardRefExoticComponent<AppIconProps & RefAttributes<SVGSVGElement>>;

function glyphIcon(Glyph: LucideIcon, name: string, tesselByDefault = true): AppIcon {
  const icon = forwardRef<SVGSVGElement, AppIconProps>(function GlyphIcon({ disableTessel = !tesselByDefault, sx, ...props }, ref) {
    return (
      <SvgIcon
        ref={ref}
        component={Glyph}
        strokeWidth={2}
        sx={[{ fill: "none", filter: disableTessel ? undefined : `url(#${TESSEL_FILTER_ID})` }, ...(Array.isArray(sx) ? sx : [sx])]}
        {...props}
      />
    );
  });
  icon.displayName = name;
  return icon;
}

export const SearchIcon = glyphIcon(Search, "SearchIcon");
export const MinusIcon = glyphIcon(Minus, "MinusIcon");
export const PlusIcon = glyphIcon(Plus, "PlusIcon");
export const TrashIcon = glyphIcon(Trash2, "TrashIcon");
export const PencilIcon = glyphIcon(Pencil, "PencilIcon");
export const ChevronDownIcon = glyphIcon(ChevronDown, "ChevronDownIcon");
export const ChevronUpIcon = glyphIcon(ChevronUp, "ChevronUpIcon");
export const ChevronLeftIcon = glyphIcon(ChevronLeft, "ChevronLeftIcon");
export const ChevronRightIcon = glyphIcon(ChevronRight, "ChevronRightIcon");
export const XMarkIcon = glyphIcon(X, "XMarkIcon");
export const Bars3Icon = glyphIcon(Menu, "Bars3Icon");
export const CheckIcon = glyphIcon(Check, "CheckIcon");
export const ArrowLeftIcon = glyphIcon(ArrowLeft, "ArrowLeftIcon");
export const ArrowRightIcon = glyphIcon(ArrowRight, "ArrowRightIcon");
export const ArrowUpIcon = glyphIcon(ArrowUp, "ArrowUpIcon");
export const ArrowDownIcon = glyphIcon(ArrowDown, "ArrowDownIcon");
export const ArrowsRightLeftIcon = glyphIcon(ArrowLeftRight, "ArrowsRightLeftIcon");
export const ArrowPathIcon = glyphIcon(RefreshCw, "ArrowPathIcon");
export const ArrowDownTrayIcon = glyphIcon(Download, "ArrowDownTrayIcon");
export const Cog6ToothIcon = glyphIcon(Settings, "Cog6ToothIcon");
export const DocumentTextIcon = glyphIcon(FileText, "DocumentTextIcon");
export const EnvelopeIcon = glyphIcon(Mail, "EnvelopeIcon");
export const EllipsisVerticalIcon = glyphIcon(EllipsisVertical, "EllipsisVerticalIcon");
export const NoSymbolIcon = glyphIcon(Ban, "NoSymbolIcon");
export const EyeIcon = glyphIcon(Eye, "EyeIcon");
export const EyeSlashIcon = glyphIcon(EyeOff, "EyeSlashIcon");
export const FolderOpenIcon = glyphIcon(FolderOpen, "FolderOpenIcon");
export const FunnelIcon = glyphIcon(ListFilter, "FunnelIcon");
export const GlobeAltIcon = glyphIcon(Globe, "GlobeAltIcon");
export const InformationCircleIcon = glyphIcon(Info, "InformationCircleIcon");
export const PhotoIcon = glyphIcon(Image, "PhotoIcon");
export const PuzzlePieceIcon = glyphIcon(Puzzle, "PuzzlePieceIcon");
export const RocketLaunchIcon = glyphIcon(Rocket, "RocketLaunchIcon");
export const BanknotesIcon = glyphIcon(Banknote, "BanknotesIcon");
export const ClipboardDocumentIcon = glyphIcon(ClipboardCopy, "ClipboardDocumentIcon");
export const HomeIcon = glyphIcon(House, "HomeIcon");
export const CalendarDaysIcon = glyphIcon(CalendarDays, "CalendarDaysIcon");
export const CameraIcon = glyphIcon(Camera, "CameraIcon");
export const KeyIcon = glyphIcon(Key, "KeyIcon");
export const ChartBarIcon = glyphIcon(ChartBar, "ChartBarIcon");
export const ExclamationCircleIcon = glyphIcon(CircleAlert, "ExclamationCircleIcon");
export const ExclamationTriangleIcon = glyphIcon(TriangleAlert, "ExclamationTriangleIcon");
export const CheckCircleIcon = glyphIcon(CircleCheck, "CheckCircleIcon");
export const XCircleIcon = glyphIcon(CircleX, "XCircleIcon");
export const AtSymbolIcon = glyphIcon(AtSign, "AtSymbolIcon");
export const BoldIcon = glyphIcon(Bold, "BoldIcon");
export const ItalicIcon = glyphIcon(Italic, "ItalicIcon");
export const Heading2Icon = glyphIcon(Heading2, "Heading2Icon");
export const Heading3Icon = glyphIcon(Heading3, "Heading3Icon");
export const ListBulletIcon = glyphIcon(List, "ListBulletIcon");
export const ListNumberedIcon = glyphIcon(ListOrdered, "ListNumberedIcon");
export const LinkIcon = glyphIcon(Link, "LinkIcon");
export const UnlinkIcon = glyphIcon(Unlink, "UnlinkIcon");
export const LockClosedIcon = glyphIcon(Lock, "LockClosedIcon");
export const BuildingOfficeIcon = glyphIcon(Building2, "BuildingOfficeIcon");
export const BookOpenIcon = glyphIcon(BookOpen, "BookOpenIcon");
export const AcademicCapIcon = glyphIcon(GraduationCap, "AcademicCapIcon");
export const ShareIcon = glyphIcon(Share2, "ShareIcon");
export const ShoppingCartIcon = glyphIcon(ShoppingCart, "ShoppingCartIcon");
export const UserIcon = glyphIcon(User, "UserIcon");
export const UsersIcon = glyphIcon(Users, "UsersIcon");
export const ChatBubbleLeftRightIcon = glyphIcon(MessagesSquare, "ChatBubbleLeftRightIcon");
export const SwatchIcon = glyphIcon(Palette, "SwatchIcon");
export const TagIcon = glyphIcon(Tag, "TagIcon");
export const HeartOutlineIcon = glyphIcon(Heart, "HeartOutlineIcon");
export const StarOutlineIcon = glyphIcon(Star, "StarOutlineIcon");

/** The drawer's collapse and expand marks: clean edges always. */
export const SidePanelCollapseIcon = glyphIcon(PanelLeftClose, "SidePanelCollapseIcon", false);
export const SidePanelExpandIcon = glyphIcon(PanelLeftOpen, "SidePanelExpandIcon", false);
