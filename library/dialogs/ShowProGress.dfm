object ShowProGressForm: TShowProGressForm
  Left = 300
  Top = 200
  BorderStyle = bsSingle
  Caption = ''
  ClientHeight = 81
  ClientWidth = 327
  Position = poDesktopCenter
  Font.Name = '細明體'
  Font.Height = -15
  Font.Charset = CHINESEBIG5_CHARSET
  object KwLabel1: TKwLabel
    Left = 12
    Top = 8
    Caption = ''
  end
  object ProgressBar1: TProgressBar
    Left = 12
    Top = 27
    Width = 305
    Height = 11
  end
  object KwLabel2: TKwLabel
    Left = 12
    Top = 47
    Width = 229
    Height = 17
    AutoSize = False
    Caption = ''
  end
  object KwDBButton1: TKwDBButton
    Left = 248
    Top = 46
    Width = 65
    Height = 25
    Caption = '關閉'
    OnClick = KwDBButton1Click
  end
end
